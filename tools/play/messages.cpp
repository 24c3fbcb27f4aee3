/*
 * Turns what the client has queued into lines of text. take_messages() drains the queues, words
 * the events with names that NameMemory gathered from world snapshots, and counts what it took;
 * engine output is added last and not counted. The caller should remember a snapshot before taking
 * messages, or new monsters and players appear by number.
 */
#include "messages.hpp"

#include "values.hpp"

namespace play {
namespace {

// Entries without an integer key, a dictionary value or a name are skipped, so an empty name never
// overwrites a known one.
void remember_names(const engine::Dictionary& things,
                    std::unordered_map<std::int64_t, std::string>& names, std::size_t limit) {
  for (const auto& entry : things) {
    const auto id = as_integer(entry.key);
    const auto thing = as_dictionary(entry.value);
    if (!id || !thing) continue;
    auto name = text_at(*thing, "name");
    if (name.empty()) continue;
    // With the map full, a new id empties it first, while a known id only has its name refreshed.
    // The size therefore never passes the limit, and monsters and players are cleared
    // independently.
    if (names.size() >= limit && !names.contains(*id)) names.clear();
    names[*id] = std::move(name);
  }
}

std::string name_in(const std::unordered_map<std::int64_t, std::string>& names, std::int64_t id) {
  const auto found = names.find(id);
  return found == names.end() ? std::string() : found->second;
}

// The own player comes before any lookup. A target without a remembered name is shown by kind and
// number, such as "monster 7".
std::string target_text(const engine::Dictionary& event, const NameMemory& names) {
  if (flag_at(event, "is_me")) return "you";
  const auto id = integer_at(event, "target_id", -1);
  const bool monster = flag_at(event, "is_monster");
  auto name = monster ? names.monster(id) : names.player(id);
  if (!name.empty()) return name;
  return (monster ? "monster " : "player ") + std::to_string(id);
}

}  // namespace

void NameMemory::remember(const World& world) {
  remember_names(world.monsters, monsters_, limit);
  remember_names(world.others, players_, limit);
}

std::string NameMemory::monster(std::int64_t id) const { return name_in(monsters_, id); }
std::string NameMemory::player(std::int64_t id) const { return name_in(players_, id); }

std::string event_text(const engine::Dictionary& event, const NameMemory& names) {
  const auto type = text_at(event, "type");
  const auto who = target_text(event, names);
  const auto amount = std::to_string(integer_at(event, "amount"));
  // Not always an item: the wordings below also use this field for the beaten boss and the ability
  // used.
  const auto item = text_at(event, "item_name");
  if (type == "damaged") return who + " took " + amount + " damage";
  if (type == "defeated") return who + " was defeated";
  if (type == "xp") return who + " gained " + amount + " xp";
  if (type == "level_up") return who + " reached level " + amount;
  if (type == "picked_up") return who + " picked up " + amount + " " + item;
  if (type == "healed") return who + " healed " + amount;
  if (type == "boss_defeated") return item + " was beaten!";
  if (type == "chest_opened") return who + " opened a chest";
  if (type == "ability") return who + " used " + item;
  if (type == "exploded") return "an explosion";
  if (type.empty()) return "an event";
  // A type without a wording of its own still shows up, with its raw name after the target.
  return who + ": " + type;
}

// A line with a recipient reads "[channel] from -> to: text"; without one the arrow is left out.
std::string chat_text(const engine::Dictionary& line) {
  std::string text = "[" + text_at(line, "channel") + "] " + text_at(line, "from");
  if (const auto to = text_at(line, "to"); !to.empty()) text += " -> " + to;
  return text + ": " + text_at(line, "text");
}

std::vector<std::string> quest_lines(const engine::Array& quests) {
  std::vector<std::string> lines;
  for (const auto& item : quests) {
    const auto quest = as_dictionary(item);
    if (!quest) continue;
    std::string line = "  " + text_at(*quest, "name") + " (" + text_at(*quest, "state") + ")";
    if (const auto goal = text_at(*quest, "goal"); !goal.empty()) line += ": " + goal;
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<std::string> take_messages(Client& client, const NameMemory& names,
                                       MessageCounts& counts) {
  std::vector<std::string> lines;
  for (const auto& item : client.array("take_events")) {
    // Elements that are not dictionaries produce no line and are not counted.
    if (const auto event = as_dictionary(item)) {
      lines.push_back(event_text(*event, names));
      ++counts.events;
    }
  }
  for (const auto& notice : client.texts("take_notices")) {
    lines.push_back("notice: " + notice.utf8());
    ++counts.notices;
  }
  for (const auto& item : client.array("take_chat")) {
    if (const auto line = as_dictionary(item)) {
      lines.push_back(chat_text(*line));
      ++counts.chat;
    }
  }
  for (const auto& invite : client.texts("take_group_invites")) {
    lines.push_back("group invitation: " + invite.utf8());
    ++counts.invites;
  }
  // Taken last, so that a refusal of one of the take_ calls above is reported in this same batch.
  for (auto& line : client.take_output()) lines.push_back("engine: " + line);
  return lines;
}

}  // namespace play
