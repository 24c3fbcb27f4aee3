/*
 * Builds the dictionaries and arrays that scripts read about the character, classes, skills,
 * abilities, shop, forge and ground items. Each NetClient getter for them at the end hands its
 * state to a view function, which fills a new container on every call. The sheet-based views
 * answer with an empty dictionary until a character sheet has arrived, while the shop and class
 * list need no sheet and the forge makes do without one. Ability cooldowns come from the predicted
 * player state, and ground items from the snapshot buffer. Items in all these views pass through
 * item_dict, so they share one set of keys, to which single views add their own.
 */
#include "client_ext/character_views.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <variant>

#include "client_ext/net_client.hpp"
#include "client_ext/world_views.hpp"
#include "shared/abilities.hpp"
#include "shared/crafting.hpp"
#include "shared/skills.hpp"

namespace client_ext::views {
namespace {

using engine::PackedInt32Array;
using engine::PackedStringArray;
using engine::Variant;
using engine::Vector2;
using shared::Ability;
using shared::CharacterSheet;
using shared::Class;
using shared::ItemKind;

// Every class but the Adventurer, in class order.
constexpr auto choosable_classes = [] {
  // Value 0 is left out, so class value i sits at index i - 1: value 1 at index 0, and the last
  // value, count - 1, at index count - 2.
  std::array<Class, Class::count - 1> list{};
  for (std::uint32_t i = 1; i < Class::count; ++i) list[i - 1] = static_cast<Class::Value>(i);
  return list;
}();

// The cast comes before the division, so that parts of a second survive: at a rate of 20 steps a
// second, 30 steps would give 1.5.
float seconds(std::uint32_t steps) { return static_cast<float>(steps) / tick_rate; }

PackedStringArray texts(const auto& lines) { return PackedStringArray(lines.begin(), lines.end()); }

// The line break goes in front of a line, and only once there is text, so the result never starts
// with one: an empty line followed by "a" gives just "a", while an empty line between "a" and "b"
// is kept.
std::string joined_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

// The classes that can use a weapon or wear an armor piece, e.g. "Guardian and Berserker".
std::string wearers(ItemKind kind) {
  const auto type = kind.weapon_type();
  const auto weight = kind.armor_weight();
  std::string names;
  if (!type && !weight) return names;
  for (const Class cls : choosable_classes) {
    // A weapon is matched by what the class can use, anything else by armor weight. The weight
    // holds a value here, so a class without an armor weight compares as different and is skipped.
    if (type ? !cls.can_use(*type) : cls.armor_weight() != weight) continue;
    if (!names.empty()) names += " and ";
    names += cls.name();
  }
  return names;
}

// The key of the class whose weapons these are; empty for anything but a weapon.
std::string_view weapon_class_key(ItemKind kind) {
  const auto type = kind.weapon_type();
  if (!type) return {};
  // The first match in class order wins. If two classes could use the same weapon type, only the
  // first one's key would be given, whereas wearers names both.
  const auto user =
      std::ranges::find_if(choosable_classes, [&](Class cls) { return cls.can_use(*type); });
  return user == choosable_classes.end() ? std::string_view() : user->key();
}

// Gives the store in k.texts a builder for the texts of this kind. They depend on neither the
// sheet nor the count, so one entry can serve the bag, the shop and the forge alike. Anything that
// varies with the player must stay out of it.
const ItemTexts& item_texts(const ViewKeys& k, ItemKind kind) {
  return k.texts.items.get(kind, [&] {
    const shared::ItemStats& stats = kind.stats();
    const auto weight = kind.armor_weight();
    return ItemTexts{
        .name = Variant(stats.name),
        .description = Variant(stats.description),
        .type = Variant(stats.category.text()),
        .weight = Variant(weight ? weight->word() : std::string_view()),
        .wearers = Variant(wearers(kind)),
        .extra = Variant(stats.bonus ? stats.bonus->total(1) : std::string()),
    };
  });
}

// Looks through the worn gear first and then the bag. An empty equipment slot compares unequal to
// every kind, so it needs no check of its own.
bool wears_or_holds(const CharacterSheet& sheet, ItemKind kind) {
  for (std::uint32_t i = 0; i < shared::EquipSlot::count; ++i) {
    if (sheet.gear(static_cast<shared::EquipSlot::Value>(i)) == kind) return true;
  }
  return sheet.bag.count(kind) > 0;
}

// An empty slot becomes an empty dictionary instead of being left out, so that an entry's position
// in the list is still its slot in the bag.
TypedArray<Dictionary> bag_dicts(const ViewKeys& k, const shared::Inventory& bag) {
  TypedArray<Dictionary> list;
  for (const auto& slot : bag.slots) {
    list.push_back(slot ? item_dict(k, slot->kind, slot->count) : Dictionary());
  }
  return list;
}

TypedArray<Dictionary> sold_dicts(const ViewKeys& k, const std::vector<shared::ItemStack>& sold) {
  TypedArray<Dictionary> list;
  for (const shared::ItemStack& stack : sold) {
    Dictionary d = item_dict(k, stack.kind, stack.count);
    // The price is for the whole stack: 5 items worth 12 each give 60. The count is widened to 64
    // bits before the multiplication, so that a large stack of a costly item doesn't overflow.
    d.set(k.price, std::int64_t{stack.count} * stack.kind.stats().value);
    list.push_back(std::move(d));
  }
  return list;
}

Dictionary class_dict(const ViewKeys& k, Class cls) {
  Dictionary d;
  d.set(k.key, cls.key());
  d.set(k.name, cls.name());
  d.set(k.role, cls.role());
  d.set(k.toughness, cls.toughness());
  d.set(k.description, cls.description());
  d.set(k.branches, texts(cls.branches()));
  PackedStringArray abilities;
  for (const Ability ability : cls.starting_abilities()) {
    abilities.push_back(String(ability.name()));
  }
  d.set(k.abilities, std::move(abilities));
  d.set(k.weapons, "uses " + std::string(cls.weapon_type().plural()));
  const auto weight = cls.armor_weight();
  // A class without an armor weight gets an empty text, so the key is present for every class.
  d.set(k.armor, weight ? weight->word() : std::string_view());
  return d;
}

// The ability check must come first, since std::get for a Bonus throws when the effect holds an
// Ability.
std::string_view skill_kind(const shared::SkillEffect& effect) {
  if (std::holds_alternative<Ability>(effect)) return "move";
  return std::get<shared::Bonus>(effect).kind == shared::BonusKind::Perk ? "big" : "stat";
}

// An ability describes itself with numbers taken from the sheet. A stat bonus gets one "Now:" line
// with its total at the present rank; a perk, or a bonus not yet learned, gets no lines at all.
PackedStringArray skill_details(const CharacterSheet& sheet, const shared::SkillEffect& effect,
                                std::uint8_t rank) {
  if (const auto* ability = std::get_if<Ability>(&effect)) return texts(ability->details(sheet));
  const auto& bonus = std::get<shared::Bonus>(effect);
  if (bonus.kind == shared::BonusKind::Perk || rank == 0) return {};
  return {String("Now: " + bonus.total(rank))};
}

// Ability icons come first, then one per bonus kind; perks share the last bonus icon.
std::int64_t skill_icon(const shared::SkillEffect& effect) {
  if (const auto* ability = std::get_if<Ability>(&effect)) return *ability;
  // Bonus icons start right after the abilities: with 20 abilities, those would take 0 to 19 and
  // the bonus of kind 3 would take 23. Adding an ability therefore moves every bonus icon up by
  // one.
  return Ability::count + std::get<shared::Bonus>(effect).kind;
}

// `scratch` is a spare sheet for trying the skill, so that the stored one is never touched.
Dictionary node_dict(const ViewKeys& k, const CharacterSheet& sheet, const shared::Node& node,
                     CharacterSheet& scratch) {
  const shared::Skill skill = node.skill;
  const shared::SkillStats stats = skill.stats();
  const std::uint8_t rank = sheet.rank(skill);
  // The copy is made anew for each node. Without it, a skill learned on trial for the node before
  // would still be there, and its spent point would distort this answer.
  scratch = sheet;
  const auto learned = scratch.learn(skill);
  const auto big = sheet.cls.big_ability_skills();
  // The two big ability skills of the class report slots 3 and 4; 0 means that the skill is
  // neither of them.
  std::int64_t slot = 0;
  if (big && big->first == skill) slot = 3;
  if (big && big->second == skill) slot = 4;

  Dictionary d;
  d.set(k.key, stats.key);
  d.set(k.name, stats.name);
  d.set(k.description, stats.description);
  d.set(k.rank, rank);
  d.set(k.max_rank, skill.max_rank());
  d.set(k.kind, skill_kind(stats.effect));
  d.set(k.col, node.col);
  d.set(k.row, node.row);
  PackedStringArray needs;
  for (const shared::Skill need : node.needs()) needs.push_back(String(need.key()));
  d.set(k.needs, std::move(needs));
  d.set(k.can_learn, learned.has_value());
  // When the trial failed, its error is the reason shown to the player; otherwise the text is
  // empty.
  d.set(k.why, learned ? std::string() : learned.error());
  d.set(k.details, skill_details(sheet, stats.effect, rank));
  d.set(k.icon, skill_icon(stats.effect));
  d.set(k.slot, slot);
  return d;
}

// The slot picks the running cooldown, the ability its full length, and both are given in seconds.
// The detail lines need the character sheet and stay empty until it arrives, though the predicted
// state already supplies the rest.
Dictionary ability_dict(Ability ability, std::size_t slot, const NetClientState& state) {
  const ViewKeys& k = state.keys;
  const shared::PlayerState& player = state.predicted_state;
  Dictionary d;
  d.set(k.name, ability.name());
  d.set(k.description, ability.description());
  d.set(k.details, state.character ? joined_lines(ability.details(*state.character)) : "");
  d.set(k.cooldown, seconds(player.cooldowns[slot]));
  d.set(k.cooldown_total, seconds(shared::ability_cooldown(player, ability)));
  d.set(k.icon, static_cast<std::int64_t>(ability));
  return d;
}

// Adds nothing for a kind without a recipe, which lets forge offer every variant of an item and
// keep only those that can be made. A null sheet means no character yet: every amount held is then
// 0 and can_make is false.
void add_forge_entry(const ViewKeys& k, TypedArray<Dictionary>& list, ItemKind kind,
                     const Variant& for_class, const CharacterSheet* sheet) {
  const auto recipe = shared::crafting::recipe(kind);
  if (!recipe) return;
  bool can_make = sheet && sheet->gold >= recipe->gold;
  TypedArray<Dictionary> materials;
  for (const shared::ItemStack& material : recipe->materials()) {
    const std::uint32_t have = sheet ? sheet->bag.count(material.kind) : 0;
    // One shortage is enough to make this false for good: with the gold at hand but 2 of 3 needed
    // materials, the entry can't be made. Only the bag counts here, not worn gear.
    can_make = can_make && have >= material.count;
    Dictionary m;
    m.set(k.kind, static_cast<std::int64_t>(material.kind));
    m.set(k.name, item_texts(k, material.kind).name);
    m.set(k.need, material.count);
    m.set(k.have, have);
    materials.push_back(std::move(m));
  }
  // Stays empty when the recipe doesn't build on an earlier item. Otherwise that item may be
  // either worn or in the bag.
  Dictionary upgrades;
  if (recipe->upgrades) {
    const bool had = sheet && wears_or_holds(*sheet, *recipe->upgrades);
    can_make = can_make && had;
    upgrades.set(k.kind, static_cast<std::int64_t>(*recipe->upgrades));
    upgrades.set(k.name, item_texts(k, *recipe->upgrades).name);
    upgrades.set(k.have, had);
  }
  Dictionary d = item_dict(k, kind, recipe->makes);
  d.set(k.gold, recipe->gold);
  d.set(k.makes, recipe->makes);
  d.set(k.materials, std::move(materials));
  d.set(k.upgrades, std::move(upgrades));
  d.set(k.can_make, can_make);
  d.set(k.for_class, for_class);
  list.push_back(std::move(d));
}

}  // namespace

// The value is that of a single item, whatever the count; a caller that wants a price for the
// stack works it out and adds it.
Dictionary item_dict(const ViewKeys& k, ItemKind kind, std::int64_t count) {
  const shared::ItemStats& stats = kind.stats();
  const ItemTexts& texts = item_texts(k, kind);
  Dictionary d;
  // Matches the number of keys set below, so a key added here should raise it too.
  d.reserve(11);
  d.set(k.kind, static_cast<std::int64_t>(kind));
  d.set(k.name, texts.name);
  d.set(k.count, count);
  d.set(k.description, texts.description);
  d.set(k.type, texts.type);
  d.set(k.min_level, stats.min_level);
  d.set(k.bonus, stats.stat);
  d.set(k.value, stats.value);
  d.set(k.weight, texts.weight);
  d.set(k.wearers, texts.wearers);
  d.set(k.extra, texts.extra);
  return d;
}

Dictionary character(const NetClientState& state) {
  const ViewKeys& k = state.keys;
  Dictionary d;
  if (!state.character) return d;
  const CharacterSheet& sheet = *state.character;
  const auto [damage_min, damage_max] = sheet.damage_range();
  const std::int16_t defense = sheet.defense();
  d.set(k.level, sheet.level);
  d.set(k.xp, sheet.xp);
  d.set(k.xp_next, shared::xp_needed(sheet.level));
  d.set(k.gold, sheet.gold);
  d.set(k.max_hp, sheet.max_hp());
  d.set(k.damage_min, damage_min);
  d.set(k.damage_max, damage_max);
  d.set(k.defense, defense);
  // Derived from the same defense number that is shown, so that the two can't disagree.
  d.set(k.blocks_percent, shared::armor_blocks_percent(defense));
  for (std::uint32_t i = 0; i < shared::EquipSlot::count; ++i) {
    const shared::EquipSlot slot = static_cast<shared::EquipSlot::Value>(i);
    const auto& worn = sheet.gear(slot);
    // Each equipment slot has its own key, present even with nothing worn, in which case it holds
    // an empty dictionary.
    d.set(k.texts.slot_key(slot), worn ? item_dict(k, *worn, 1) : Dictionary());
  }
  d.set(k.bag, bag_dicts(k, sheet.bag));
  d.set(k.sold, sold_dicts(k, sheet.sold));
  TypedArray<Dictionary> quests;
  for (const shared::ActiveQuest& quest : sheet.quests)
    quests.push_back(quest_dict(state, quest.id));
  d.set(k.quests, std::move(quests));
  d.set(k.cls, k.texts.class_name(sheet.cls));
  d.set(k.class_key, k.texts.class_key(sheet.cls));
  d.set(k.girl, sheet.girl);
  return d;
}

// Reads only the keys from the state, so the list is available before any login.
TypedArray<Dictionary> classes(const NetClientState& state) {
  TypedArray<Dictionary> list;
  for (const Class cls : choosable_classes) list.push_back(class_dict(state.keys, cls));
  return list;
}

Dictionary skill_tree(const NetClientState& state) {
  const ViewKeys& k = state.keys;
  Dictionary d;
  if (!state.character) return d;
  const CharacterSheet& sheet = *state.character;
  d.set(k.points_left, sheet.points_left());
  d.set(k.points_total, sheet.points_total());
  d.set(k.branches, texts(sheet.cls.branches()));
  d.set(k.row_points,
        PackedInt32Array(shared::row_thresholds.begin(), shared::row_thresholds.end()));
  TypedArray<Dictionary> free;
  for (const Ability ability : sheet.cls.starting_abilities()) {
    Dictionary entry;
    entry.set(k.name, ability.name());
    entry.set(k.icon, static_cast<std::int64_t>(ability));
    entry.set(k.details, texts(ability.details(sheet)));
    free.push_back(std::move(entry));
  }
  d.set(k.free, std::move(free));
  TypedArray<Dictionary> nodes;
  // One spare sheet serves all nodes, since node_dict overwrites it before each trial.
  CharacterSheet scratch;
  for (const shared::Node& node : shared::skill_tree(sheet.cls)) {
    nodes.push_back(node_dict(k, sheet, node, scratch));
  }
  d.set(k.nodes, std::move(nodes));
  return d;
}

TypedArray<Dictionary> abilities(const NetClientState& state) {
  const shared::PlayerState& player = state.predicted_state;
  // Bit 0 stands for the first big ability and bit 1 for the second, so a value of 3 passes both
  // as true.
  const auto slots = player.cls.abilities(player.big_abilities & 1u, player.big_abilities & 2u);
  TypedArray<Dictionary> list;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    // An empty slot keeps its place as an empty dictionary: the index is also the one that finds
    // the slot's cooldown in the player state.
    list.push_back(slots[i] ? ability_dict(*slots[i], i, state) : Dictionary());
  }
  return list;
}

TypedArray<Dictionary> shop(const NetClientState& state) {
  const ViewKeys& k = state.keys;
  TypedArray<Dictionary> list;
  for (const shared::ShopEntry& entry : shared::shop_stock()) {
    Dictionary d = item_dict(k, entry.kind, 1);
    // The price comes from the shop's own entry and is separate from the item's value, which
    // item_dict has already set.
    d.set(k.price, entry.price);
    d.set(k.for_class, weapon_class_key(entry.kind));
    list.push_back(std::move(d));
  }
  return list;
}

TypedArray<Dictionary> forge(const NetClientState& state) {
  const ViewKeys& k = state.keys;
  const CharacterSheet* sheet = state.character ? &*state.character : nullptr;
  TypedArray<Dictionary> list;
  for (const ItemKind item : shared::crafting::forge_list()) {
    // A listed weapon stands for its whole family and is turned into the weapon type of each
    // choosable class, tagged with that class's key. Armor is spread over all weights in the same
    // way, but without a class key.
    if (item.weapon_type()) {
      for (const Class cls : choosable_classes) {
        add_forge_entry(k, list, item.as_weapon_type(cls.weapon_type()), k.texts.class_key(cls),
                        sheet);
      }
    } else if (item.armor_weight()) {
      for (std::uint32_t w = 0; w < shared::ArmorWeight::count; ++w) {
        add_forge_entry(k, list, item.as_armor_weight(static_cast<shared::ArmorWeight::Value>(w)),
                        k.texts.empty, sheet);
      }
    } else {
      add_forge_entry(k, list, item, k.texts.empty, sheet);
    }
  }
  return list;
}

Dictionary ground_items(const NetClientState& state) {
  const ViewKeys& k = state.keys;
  Dictionary all;
  const auto window = interpolation_window(state);
  if (!window) return all;
  // Items are taken from the newer snapshot of the window as they are, with no blending of
  // positions, and are keyed by id so that a script can follow one from frame to frame.
  for (const shared::GroundItemView& item : window->newer->ground_items) {
    Dictionary d = item_dict(k, item.kind, item.count);
    d.set(k.pos, Vector2{item.pos.x, item.pos.y});
    all.set(item.id, std::move(d));
  }
  return all;
}

}  // namespace client_ext::views

namespace client_ext {

Dictionary NetClient::get_skill_tree() const { return views::skill_tree(state_); }
TypedArray<Dictionary> NetClient::get_abilities() const { return views::abilities(state_); }
TypedArray<Dictionary> NetClient::get_classes() const { return views::classes(state_); }
Dictionary NetClient::get_character() const { return views::character(state_); }
// The number goes up with each sheet received and when a new login clears the old one, so a script
// can compare it and call get_character only after a change.
std::int64_t NetClient::get_character_version() const {
  return static_cast<std::int64_t>(state_.character_version);
}
TypedArray<Dictionary> NetClient::get_shop() const { return views::shop(state_); }
TypedArray<Dictionary> NetClient::get_forge() const { return views::forge(state_); }
Dictionary NetClient::get_ground_items() const { return views::ground_items(state_); }

}  // namespace client_ext
