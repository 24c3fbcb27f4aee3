/*
 * Builds the dictionaries and arrays that scripts read to draw the world, from NetClientState and
 * without changing the game state in it. The local player comes from the prediction, blended
 * between its last two steps; other players, monsters and shots come from the interpolation
 * window, blended between two snapshots; spikes, blasts, chests, the death pile and boss
 * countdowns come straight from the newest snapshot. Keys and repeated texts are taken from
 * state.keys, and NetClient's getters at the end pass state_ to these functions.
 */
#include "client_ext/world_views.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <variant>

#include "client_ext/net_client.hpp"
#include "shared/login.hpp"
#include "shared/quests.hpp"
#include "shared/types.hpp"

namespace client_ext::views {
namespace {

namespace shape = shared::shape;

using engine::Vector2;
using shared::Vec2;

// The guard share that Shield Wall gives; Taunt's is smaller.
constexpr std::uint8_t shield_wall_percent = 60;
// This and the rage share only go into the texts that buffs writes; no damage is worked out from
// them here.
constexpr int courage_percent = 25;
constexpr int rage_percent = 30;
// Steps: the swing animation spans six, a recall takes 150.
constexpr float swing_steps = 6.0f;
// Has to equal the value a recall starts counting down from, or the progress in player_dict would
// not start at 0.
constexpr float recall_steps = 150.0f;
constexpr float potion_wait_seconds = 10.0f;

Vector2 vector2(Vec2 v) { return {v.x, v.y}; }

// t = 0 gives from and t = 1 gives to; between 2 and 6, t = 0.25 gives 3.
Vec2 blend(Vec2 from, Vec2 to, float t) {
  return {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t};
}

float seconds(std::uint32_t steps) { return static_cast<float>(steps) / tick_rate; }

// Scripts get ids as signed numbers. An id of 2^63 or more turns negative here, and the cast back
// in player_name restores it.
std::int64_t number(std::uint64_t id) { return static_cast<std::int64_t>(id); }

// An empty slot gives the shared empty text, so the equipment keys are present in player_dict
// either way.
const engine::Variant& item_key(const ViewKeys& k, const std::optional<shared::ItemKind>& item) {
  return item ? k.texts.item_key(*item) : k.texts.empty;
}

// The display name of a zone by its number; empty for a number past the catalogue.
std::string_view zone_name(const NetClientState& state, std::size_t zone) {
  return zone < state.zones.size() ? std::string_view(state.zones[zone].name) : std::string_view();
}

// Exits name their zone by key, not by number, so this searches the list; an unknown key gives an
// empty name.
std::string_view zone_name_of_key(const NetClientState& state, std::string_view key) {
  for (const shared::Map& map : state.zones) {
    if (map.key == key) return map.name;
  }
  return {};
}

// The view points at the stored name and must be used before the names change.
std::string_view name_or_empty(const NetClientState& state, std::uint64_t id) {
  const std::string* name = name_of(state, id);
  return name ? std::string_view(*name) : std::string_view();
}

// The table of server texts, started over for each zone and login so that it holds the names of
// the current crowd.
const ServerTexts& server_texts(const NetClientState& state) {
  const ServerTexts& texts = state.keys.texts.server;
  // The multiplication spreads the zone version over 64 bits before the player id is mixed in.
  // With a plain xor, version 1 with id 1 and version 2 with id 2 would both give 0, and the table
  // would not be started over.
  texts.keep_for(state.zone_version * 0x9E3779B97F4A7C15u ^ state.my_id.value_or(0));
  return texts;
}

// The pointer leads into state.snapshots, so it is only good until that list changes.
const shared::Snapshot* latest(const NetClientState& state) {
  return state.snapshots.empty() ? nullptr : &state.snapshots.back();
}

// Where something of the newer snapshot is drawn: blended when the older one has it too, at
// `match`.
template <class T, class PosOf>
Vec2 blended_pos(const std::vector<T>& older, std::uint32_t match, const T& newer, float t,
                 PosOf pos_of) {
  // The invoke lets callers pass a lambda, as for players, or a member pointer, as for monsters
  // and shots. The match has to stem from this same older list, since it is used as an index into
  // it.
  const Vec2 to = std::invoke(pos_of, newer);
  return match == no_match ? to : blend(std::invoke(pos_of, older[match]), to, t);
}

float swing_value(const shared::PlayerState& player, float f) {
  const auto swing = player.swing_progress();
  if (!swing.swinging) return -1.0f;
  // Adds the part of the running step that has passed, so the swing moves between steps: f = 0.5
  // adds 0.5 / 6, about 0.083. It stops at 1, and -1 stands for no swing, as 0 is a swing just
  // begun.
  return std::min(swing.progress + f / swing_steps, 1.0f);
}

float aim_radians(std::uint16_t aim) {
  // 65536 units make a full turn, so 16384 is a quarter.
  const float theta = static_cast<float>(aim) * (1.0f / 65536.0f) * shared::full_turn;
  // Brings the angle into the range from minus half a turn to half a turn: 49152, three quarters
  // of a turn, comes out as minus a quarter.
  return std::atan2(std::sin(theta), std::cos(theta));
}

std::string with_number(std::string_view before, int n, std::string_view after) {
  return std::string(before) + std::to_string(n) + std::string(after);
}

// Lists the effects whose timers still run, in the order of the tests below.
TypedArray<Dictionary> buffs(const ViewKeys& k, const shared::PlayerState& p) {
  TypedArray<Dictionary> list;
  const auto add = [&](std::uint16_t timer, std::string_view name, std::string effect, bool good) {
    Dictionary buff;
    buff.set(k.name, name);
    buff.set(k.seconds, seconds(timer));
    buff.set(k.effect, std::move(effect));
    buff.set(k.good, good);
    list.push_back(std::move(buff));
  };
  if (p.guard > 0) {
    // Both abilities share one timer and are told apart by the percentage alone: 60 reads as
    // Shield Wall and anything else as Taunt. The constant must follow if that share changes.
    add(p.guard, p.guard_pct == shield_wall_percent ? "Shield Wall" : "Taunt",
        with_number("Taking ", p.guard_pct, "% less damage"), true);
  }
  if (p.shield_time > 0) {
    add(p.shield_time, "Holy Shield", with_number("Soaks up ", p.shield, " more damage"), true);
  }
  if (p.courage > 0) {
    add(p.courage, "Song of Courage", with_number("+", courage_percent, "% damage"), true);
  }
  if (p.rage > 0) {
    const std::string percent = std::to_string(rage_percent);
    add(p.rage, "Rage", "+" + percent + "% damage, +" + percent + "% damage taken", true);
  }
  if (p.stone_time > 0) {
    add(p.stone_time, "Song of Stone", with_number("Soaks up ", p.stone, " more damage"), true);
  }
  if (p.slowed > 0) add(p.slowed, "Slowed", "Moving slowly", false);
  if (p.asleep > 0) add(p.asleep, "Asleep", "Can't move or attack", false);
  return list;
}

Dictionary spot_dict(const ViewKeys& k, const shared::NamedSpot& spot) {
  Dictionary d;
  d.set(k.name, spot.name);
  d.set(k.pos, vector2(spot.pos));
  return d;
}

// Adds the keys that belong to one shape, chosen by std::visit in telegraph_dict; keys of other
// shapes stay absent. Each shape in the variant needs a call operator here or the visit does not
// compile. It holds references only, so it is meant to live no longer than that call.
struct ShapeKeys {
  const ViewKeys& k;
  Dictionary& d;
  const shared::Telegraph& telegraph;

  void operator()(const shape::Circle& s) const {
    d.set(k.shape, k.texts.circle);
    d.set(k.radius, s.radius);
  }
  void operator()(const shape::Line& s) const {
    d.set(k.shape, k.texts.line);
    d.set(k.length, s.length);
    d.set(k.half_width, s.half_width);
  }
  void operator()(const shape::Cone& s) const {
    d.set(k.shape, k.texts.cone);
    d.set(k.radius, s.radius);
    d.set(k.half_angle, s.half_angle);
  }
  void operator()(const shape::Ring& s) const {
    d.set(k.shape, k.texts.ring);
    d.set(k.inner, s.inner);
    d.set(k.outer, s.outer);
  }
  void operator()(const shape::Fan& s) const {
    d.set(k.shape, k.texts.fan);
    d.set(k.length, s.length);
    d.set(k.half_width, s.half_width);
    PackedVector2Array dirs;
    // The directions are worked out from the telegraph, not the shape, which is why the visitor
    // carries the whole telegraph.
    for (const Vec2 dir : telegraph.fan_dirs()) dirs.push_back(vector2(dir));
    d.set(k.dirs, std::move(dirs));
  }
  void operator()(const shape::Sweep& s) const {
    d.set(k.shape, k.texts.sweep);
    d.set(k.length, s.length);
    d.set(k.half_width, s.half_width);
    // The sweep holds its full angle, while scripts get the half as they do for a cone: 90 degrees
    // would be passed as 45.
    d.set(k.half_angle, s.angle / 2.0f);
  }
};

Dictionary monster_dict(const ViewKeys& k, const shared::MonsterView& m, Vec2 pos) {
  // Maximum health, size and the boss mark depend on the kind alone, so they are read from the
  // catalogue instead of the snapshot.
  const shared::MonsterInfo& info = shared::monster_info(m.kind);
  Dictionary d;
  d.set(k.pos, vector2(pos));
  d.set(k.facing, static_cast<std::int64_t>(m.facing));
  d.set(k.hp, m.hp);
  d.set(k.max_hp, info.max_hp);
  d.set(k.kind, static_cast<std::int64_t>(m.kind));
  d.set(k.name, k.texts.monster_name(m.kind));
  d.set(k.size, info.size);
  d.set(k.attacking, m.attacking);
  d.set(k.dazed, m.dazed);
  d.set(k.asleep, m.asleep);
  d.set(k.slowed, m.slowed);
  d.set(k.furious, m.furious);
  d.set(k.shielded, m.shielded);
  d.set(k.fighters, m.fighters);
  d.set(k.boss, info.boss);
  // The telegraph and beam keys exist only while the monster has one, so scripts must test for
  // them.
  if (m.telegraph) d.set(k.telegraph, telegraph_dict(k, *m.telegraph));
  if (m.beam) d.set(k.beam, telegraph_dict(k, *m.beam));
  return d;
}

}  // namespace

// The caller passes the position because it may be blended, while the other values are taken from
// p as they are. The fraction f only moves the swing on; other_players passes 0.
Dictionary player_dict(const ViewKeys& k, const shared::PlayerState& p, Vec2 pos, float f) {
  Dictionary d;
  // The 23 keys set below and the name make 24.
  d.reserve(24);  // room for the name some views add
  d.set(k.pos, vector2(pos));
  d.set(k.facing, static_cast<std::int64_t>(p.facing));
  d.set(k.hp, p.hp);
  d.set(k.max_hp, p.max_hp);
  d.set(k.level, p.level);
  d.set(k.swing, swing_value(p, f));
  d.set(k.dashing, p.dash > 0);
  d.set(k.alive, p.hp > 0);
  d.set(k.pvp, p.pvp);
  d.set(k.weapon, item_key(k, p.weapon));
  d.set(k.armor, item_key(k, p.armor));
  d.set(k.helm, item_key(k, p.helm));
  d.set(k.boots, item_key(k, p.boots));
  d.set(k.cls, k.texts.class_name(p.cls));
  d.set(k.girl, p.girl);
  // The first three classes fight with swings, the others shoot.
  d.set(k.swings, p.cls < shared::Class::Archer);
  d.set(k.asleep, p.asleep > 0);
  d.set(k.slowed, p.slowed > 0);
  // Goes by the amounts left to soak up, while the list from buffs goes by the timers.
  d.set(k.shielded, p.stone > 0 || p.shield > 0);
  d.set(k.courage, p.courage > 0);
  // The counter runs down, so 150 gives 0 and 75 gives 0.5. No recall gives -1, to tell it from
  // one just begun.
  d.set(k.recall, p.recall == 0 ? -1.0f : 1.0f - static_cast<float>(p.recall) / recall_steps);
  d.set(k.buffs, buffs(k, p));
  d.set(k.aim, aim_radians(p.aim));
  return d;
}

Dictionary telegraph_dict(const ViewKeys& k, const shared::Telegraph& telegraph) {
  Dictionary d;
  d.set(k.origin, vector2(telegraph.origin));
  d.set(k.dir, vector2(telegraph.dir));
  d.set(k.progress, telegraph.progress);
  // The visitor writes into d through a reference, adding the shape's keys to the common ones
  // above.
  std::visit(ShapeKeys{k, d, telegraph}, telegraph.shape);
  return d;
}

Dictionary quest_dict(const NetClientState& state, std::uint16_t n) {
  const ViewKeys& k = state.keys;
  const shared::Quest* quest = shared::quests::by_id(n);
  // An unknown number gives an empty dictionary.
  if (!quest) return {};
  const auto& sheet = state.character;
  const auto progress = sheet ? shared::quest_progress(*sheet, n) : std::nullopt;
  // Without a character sheet or progress this shows 0 of 1. A need of 0 would make the test for
  // complete true.
  const auto shown = progress.value_or(shared::QuestProgress{.have = 0, .need = 1});
  const QuestTexts& texts = k.texts.quest(n, *quest);
  Dictionary d;
  d.set(k.id, n);
  d.set(k.name, texts.title);
  d.set(k.giver, texts.giver);
  d.set(k.hand_in_to, texts.hand_in_to);
  d.set(k.story, texts.story);
  d.set(k.thanks, texts.thanks);
  d.set(k.goal, shared::quests::goal_text(*quest, state.zones));
  // Before the sheet arrives, the rewards are worded for a default Class.
  d.set(k.rewards, shared::quests::rewards_text(*quest, sheet ? sheet->cls : shared::Class()));
  d.set(k.have, shown.have);
  d.set(k.need, shown.need);
  d.set(k.complete, shown.have >= shown.need);
  return d;
}

// Draws the player between the states before and after the latest step, so motion looks even
// though the simulation moves in fixed steps. At f = 0 it stands at previous_state and nears the
// prediction as the next step comes closer.
Dictionary local_player(const NetClientState& state) {
  const ViewKeys& k = state.keys;
  const shared::PlayerState& now = state.predicted_state;
  const float f = step_fraction(state);
  Dictionary d = player_dict(k, now, blend(state.previous_state.pos, now.pos, f), f);
  d.set(k.respawn_seconds, seconds(now.respawn));
  // Full at 1 when no cooldown is left, and 0 when all of dash_cooldown remains.
  d.set(k.dash_charge, 1.0f - static_cast<float>(now.dash_cd) / shared::dash_cooldown);
  d.set(k.potion_wait, seconds(now.potion_wait));
  d.set(k.potion_wait_total, potion_wait_seconds);
  // The name stays empty until my_id is known and has an entry among the names.
  d.set(k.name, server_texts(state).get(state.my_id ? name_or_empty(state, *state.my_id)
                                                    : std::string_view()));
  return d;
}

// Lists the players of the window's newer snapshot, keyed by id, so one who has left it disappears
// at once. Only the position is blended.
Dictionary other_players(const NetClientState& state) {
  const ViewKeys& k = state.keys;
  Dictionary players;
  const auto window = interpolation_window(state);
  if (!window) return players;
  // Declared here because matches may refer to it through the loop below.
  WindowMatches fallback;
  const auto& matches = matches_for(state, *window, fallback).players;
  const auto& older = window->older->players;
  const auto& newer = window->newer->players;
  players.reserve(newer.size());
  const ServerTexts& names = server_texts(state);
  for (std::size_t i = 0; i < newer.size(); ++i) {
    const auto& [id, player] = newer[i];
    // The own player is drawn from the prediction by local_player. While my_id is unset it equals
    // no id, and nobody is skipped.
    if (state.my_id == id) continue;
    const Vec2 pos = blended_pos(older, matches[i], newer[i], window->t,
                                 [](const auto& entry) { return entry.second.pos; });
    Dictionary d = player_dict(k, player, pos, 0.0f);
    d.set(k.name, names.get(name_or_empty(state, id)));
    players.set(number(id), std::move(d));
  }
  return players;
}

Array players_online(const NetClientState& state) {
  const ViewKeys& k = state.keys;
  Array list;
  // Sorted, so that a long roster and a long group cost their lengths, not their product.
  std::vector<std::uint64_t> group = state.group;
  // Sorts a copy, which binary_search below depends on, and leaves the order that get_group
  // returns untouched.
  std::ranges::sort(group);
  const ServerTexts& texts = server_texts(state);
  for (const shared::RosterEntry& entry : state.roster) {
    Dictionary d;
    d.set(k.id, number(entry.id));
    d.set(k.name, texts.get(entry.name));
    d.set(k.level, entry.level);
    d.set(k.cls, k.texts.class_name(entry.cls));
    d.set(k.place, texts.get(zone_name(state, entry.zone)));
    d.set(k.here, entry.zone == state.current_zone);
    d.set(k.grouped, std::ranges::binary_search(group, entry.id));
    d.set(k.you, state.my_id == entry.id);
    list.push_back(std::move(d));
  }
  return list;
}

String player_name(const NetClientState& state, std::int64_t id) {
  return String(name_or_empty(state, static_cast<std::uint64_t>(id)));
}

// Compares in lower case and trims the wanted name, so " Anna " finds "anna". The first match in
// the order of state.names wins, and -1 means none.
std::int64_t find_player(const NetClientState& state, std::string_view name) {
  namespace login = shared::login;
  const std::string wanted = login::lowercase(login::trim_white_space(name));
  for (const auto& [id, player] : state.names) {
    if (login::lowercase(player) == wanted) return number(id);
  }
  return -1;
}

TypedArray<Dictionary> npcs(const NetClientState& state) {
  const ViewKeys& k = state.keys;
  TypedArray<Dictionary> list;
  for (const shared::NamedSpot& npc : state.map().npcs) {
    Dictionary d = spot_dict(k, npc);
    // Without a character sheet there is nothing to judge quests by, so the marker is empty.
    d.set(k.marker, state.character ? shared::quests::npc_marker(*state.character, npc.name)
                                    : std::string_view());
    list.push_back(std::move(d));
  }
  return list;
}

TypedArray<Dictionary> npc_quests(const NetClientState& state, std::string_view npc) {
  const ViewKeys& k = state.keys;
  TypedArray<Dictionary> list;
  // Which quests an npc shows depends on the character, so the list is empty until the sheet is
  // there.
  if (!state.character) return list;
  for (const shared::NpcQuest& entry : shared::quests::npc_quests(*state.character, npc)) {
    Dictionary d = quest_dict(state, entry.id);
    d.set(k.state, entry.state.key());
    list.push_back(std::move(d));
  }
  return list;
}

// An empty dictionary means there is no sheet or no next quest. The place stays empty when no zone
// is found as the giver's home.
Dictionary next_quest(const NetClientState& state) {
  const ViewKeys& k = state.keys;
  Dictionary d;
  if (!state.character) return d;
  const shared::Quest* quest = shared::quests::next_quest(*state.character);
  if (!quest) return d;
  const shared::Map* home = shared::quests::npc_home(state.zones, quest->giver);
  d.set(k.giver, quest->giver);
  d.set(k.place, home ? std::string_view(home->name) : std::string_view());
  d.set(k.level, quest->min_level);
  // The next quest may still ask for a higher level; ready tells the scripts whether the character
  // has reached it.
  d.set(k.ready, state.character->level >= quest->min_level);
  return d;
}

TypedArray<Dictionary> find_spots(const NetClientState& state) {
  const ViewKeys& k = state.keys;
  TypedArray<Dictionary> list;
  if (!state.character) return list;
  for (const shared::NamedSpot& spot : shared::quests::find_spots(*state.character, state.map())) {
    list.push_back(spot_dict(k, spot));
  }
  return list;
}

Dictionary zone_info(const NetClientState& state) {
  const ViewKeys& k = state.keys;
  const shared::Map& map = state.map();
  Dictionary d;
  d.set(k.name, map.name);
  d.set(k.levels, map.levels);
  d.set(k.safe, map.safe);
  return d;
}

std::int32_t map_width(const NetClientState& state) {
  return static_cast<std::int32_t>(state.map().width);
}

std::int32_t map_height(const NetClientState& state) {
  return static_cast<std::int32_t>(state.map().height);
}

std::int32_t tile(const NetClientState& state, std::int32_t x, std::int32_t y) {
  return static_cast<shared::Tile::Value>(state.map().tile(x, y));
}

PackedVector2Array shopkeepers(const NetClientState& state) {
  PackedVector2Array list;
  for (const Vec2 pos : state.map().shopkeepers) list.push_back(vector2(pos));
  return list;
}

// Uses the predicted position, so the answer follows the player's steps without waiting for the
// server.
bool near_shop(const NetClientState& state) {
  const Vec2 pos = state.predicted_state.pos;
  return state.map().near_shop(pos.x, pos.y);
}

TypedArray<Dictionary> portals(const NetClientState& state) {
  const ViewKeys& k = state.keys;
  TypedArray<Dictionary> list;
  const shared::Map& map = state.map();
  for (const shared::Exit& exit : map.exits) {
    if (!exit.portal) continue;
    const std::string_view label = zone_name_of_key(state, exit.zone);
    // Gives one entry for each tile of the door: a door three tiles wide yields three entries with
    // the same label.
    for (const shared::TileCoord& at : map.tiles_of(shared::Tile::door(exit.door))) {
      Dictionary d;
      d.set(k.pos, vector2(shared::tile_centre(at.col, at.row)));
      d.set(k.to, label);
      list.push_back(std::move(d));
    }
  }
  return list;
}

// Follows the same path as other_players. A monster missing from the older snapshot stands at its
// newest position, and health and the other marks come from the newer snapshot without blending.
Dictionary monsters(const NetClientState& state) {
  const ViewKeys& k = state.keys;
  Dictionary all;
  const auto window = interpolation_window(state);
  if (!window) return all;
  WindowMatches fallback;
  const auto& matches = matches_for(state, *window, fallback).monsters;
  const auto& older = window->older->monsters;
  const auto& newer = window->newer->monsters;
  all.reserve(newer.size());
  for (std::size_t i = 0; i < newer.size(); ++i) {
    const shared::MonsterView& m = newer[i];
    const Vec2 pos = blended_pos(older, matches[i], m, window->t, &shared::MonsterView::pos);
    all.set(m.id, monster_dict(k, m, pos));
  }
  return all;
}

Dictionary shots(const NetClientState& state) {
  const ViewKeys& k = state.keys;
  Dictionary all;
  const auto window = interpolation_window(state);
  if (!window) return all;
  WindowMatches fallback;
  const auto& matches = matches_for(state, *window, fallback).shots;
  const auto& older = window->older->shots;
  const auto& newer = window->newer->shots;
  // Only the position is blended; the direction is taken from the newer snapshot as it is.
  for (std::size_t i = 0; i < newer.size(); ++i) {
    const shared::ShotView& shot = newer[i];
    Dictionary d;
    d.set(k.pos, vector2(blended_pos(older, matches[i], shot, window->t, &shared::ShotView::pos)));
    d.set(k.dir, vector2(shot.dir));
    d.set(k.kind, k.texts.shot_kind(shot.kind));
    all.set(shot.id, std::move(d));
  }
  return all;
}

// Reads the newest snapshot instead of the window, so a change here can show before the monsters'
// motion of the same tick.
TypedArray<Dictionary> spikes(const NetClientState& state) {
  const ViewKeys& k = state.keys;
  TypedArray<Dictionary> list;
  const shared::Snapshot* snapshot = latest(state);
  if (!snapshot) return list;
  for (const auto& [pos, up] : snapshot->spikes) {
    Dictionary d;
    d.set(k.pos, vector2(pos));
    d.set(k.up, up);
    list.push_back(std::move(d));
  }
  return list;
}

TypedArray<Dictionary> blasts(const NetClientState& state) {
  const ViewKeys& k = state.keys;
  TypedArray<Dictionary> list;
  const shared::Snapshot* snapshot = latest(state);
  if (!snapshot) return list;
  for (const shared::Telegraph& blast : snapshot->blasts) list.push_back(telegraph_dict(k, blast));
  return list;
}

Dictionary chests(const NetClientState& state) {
  const ViewKeys& k = state.keys;
  Dictionary all;
  const shared::Snapshot* snapshot = latest(state);
  if (!snapshot) return all;
  for (const shared::ChestView& chest : snapshot->chests) {
    Dictionary d;
    d.set(k.pos, vector2(chest.pos));
    d.set(k.state, chest.state.key());
    all.set(chest.id, std::move(d));
  }
  return all;
}

Dictionary death_pile(const NetClientState& state) {
  const ViewKeys& k = state.keys;
  Dictionary d;
  const shared::Snapshot* snapshot = latest(state);
  // The pointer has to be tested first; a snapshot without a pile also gives an empty dictionary.
  if (!snapshot || !snapshot->death_pile) return d;
  const auto& [zone, pos] = *snapshot->death_pile;
  d.set(k.pos, vector2(pos));
  // The pile may lie in another zone, so scripts need this mark before they draw it at pos.
  d.set(k.here, zone == state.current_zone);
  d.set(k.place, zone_name(state, zone));
  return d;
}

TypedArray<Dictionary> boss_countdowns(const NetClientState& state, Clock::time_point now) {
  const ViewKeys& k = state.keys;
  TypedArray<Dictionary> list;
  const shared::Snapshot* snapshot = latest(state);
  if (!snapshot) return list;
  // Time since the snapshot came, which lets the countdown run on between snapshots; 0 if no
  // arrival time is known.
  const double elapsed =
      state.last_snapshot_time
          ? std::chrono::duration<double>(now - *state.last_snapshot_time).count()
          : 0.0;
  for (const shared::BossCountdown& countdown : snapshot->boss_countdowns) {
    Dictionary d;
    d.set(k.name, countdown.kind.name());
    d.set(k.pos, vector2(countdown.pos));
    // If tick_rate were 20, 100 ticks left and 2 s passed would give 5 - 2 = 3 seconds. The max
    // holds it at 0 when the next snapshot is late.
    d.set(k.seconds_left, std::max(countdown.ticks_left / double{tick_rate} - elapsed, 0.0));
    list.push_back(std::move(d));
  }
  return list;
}

}  // namespace client_ext::views

namespace client_ext {

// The getters that return dictionaries or arrays build them from state_ at the time of the call,
// so one that a script keeps does not follow later changes.
Dictionary NetClient::get_local_player() const { return views::local_player(state_); }
Dictionary NetClient::get_other_players() const { return views::other_players(state_); }
TypedArray<Dictionary> NetClient::get_npcs() const { return views::npcs(state_); }
TypedArray<Dictionary> NetClient::get_npc_quests(const String& npc_name) const {
  return views::npc_quests(state_, npc_name.utf8());
}
float NetClient::get_talk_range() const { return talk_range; }
PackedVector2Array NetClient::get_shopkeepers() const { return views::shopkeepers(state_); }
bool NetClient::is_near_shop() const { return views::near_shop(state_); }
Dictionary NetClient::get_shots() const { return views::shots(state_); }
Dictionary NetClient::get_monsters() const { return views::monsters(state_); }
Dictionary NetClient::get_chests() const { return views::chests(state_); }
float NetClient::get_chest_range() const { return chest_range; }
TypedArray<Dictionary> NetClient::get_boss_countdowns() const {
  // The time is passed in from clock_, so the view itself reads no clock.
  return views::boss_countdowns(state_, clock_());
}
std::int32_t NetClient::get_map_width() const { return views::map_width(state_); }
std::int32_t NetClient::get_map_height() const { return views::map_height(state_); }
std::int32_t NetClient::get_tile(std::int32_t x, std::int32_t y) const {
  return views::tile(state_, x, y);
}
TypedArray<Dictionary> NetClient::get_spikes() const { return views::spikes(state_); }
TypedArray<Dictionary> NetClient::get_blasts() const { return views::blasts(state_); }
std::int64_t NetClient::get_zone_version() const {
  return static_cast<std::int64_t>(state_.zone_version);
}
Dictionary NetClient::get_zone_info() const { return views::zone_info(state_); }
TypedArray<Dictionary> NetClient::get_find_spots() const { return views::find_spots(state_); }
TypedArray<Dictionary> NetClient::get_portals() const { return views::portals(state_); }
Dictionary NetClient::get_death_pile() const { return views::death_pile(state_); }
Array NetClient::get_players_online() const { return views::players_online(state_); }
String NetClient::get_player_name(std::int64_t player_id) const {
  return views::player_name(state_, player_id);
}
std::int64_t NetClient::find_player(const String& name) const {
  return views::find_player(state_, name.utf8());
}
Dictionary NetClient::get_next_quest() const { return views::next_quest(state_); }
float NetClient::get_tile_size() const { return shared::tile_size; }

}  // namespace client_ext
