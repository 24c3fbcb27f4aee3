#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "client.hpp"
#include "world.hpp"

namespace play {

// The names of the monsters and players seen lately, so that an event about one that has left
// the view (a defeated monster) still names it.
class NameMemory {
 public:
  void remember(const World& world);
  // Empty when never seen.
  std::string monster(std::int64_t id) const;
  std::string player(std::int64_t id) const;

 private:
  // Beyond this many the memory starts again, so a long session does not grow it without end.
  static constexpr std::size_t limit = 4096;
  std::unordered_map<std::int64_t, std::string> monsters_;
  std::unordered_map<std::int64_t, std::string> players_;
};

// One game event as a line.
std::string event_text(const engine::Dictionary& event, const NameMemory& names);
std::string chat_text(const engine::Dictionary& line);

// An NPC's quests as get_npc_quests lists them, one a line: title, state and goal.
std::vector<std::string> quest_lines(const engine::Array& quests);

// Counts of what was drained, for the session's summary.
struct MessageCounts {
  int events = 0;
  int notices = 0;
  int chat = 0;
  int invites = 0;
};

// Empties the event, notice, chat and invitation queues and what the extension printed, as lines.
std::vector<std::string> take_messages(Client& client, const NameMemory& names,
                                       MessageCounts& counts);

}  // namespace play
