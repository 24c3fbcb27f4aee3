/*
 * Runs the whole game on the server: logins, players, zones and what each client is sent. Messages
 * come in through join, receive and leave; inputs are queued there and applied by tick, which then
 * steps the zones and timers and builds the snapshots. zones_ holds the fixed maps and
 * zone_states_ what changes in them, under the same index. Nothing is sent directly: messages,
 * disconnects and log lines gather in lists that the caller fetches with the take functions.
 */
#include "game.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "ability_effects.hpp"
#include "busy.hpp"
#include "geometry.hpp"
#include "loot.hpp"
#include "quest_log.hpp"
#include "shared/zones.hpp"

namespace dev_server {

namespace login = shared::login;
namespace server = shared::server;

namespace {

// An S mark wins over the arrival point of the start door. Nothing is returned when the start zone
// is absent or has neither.
std::optional<shared::Vec2> start_point_of(const std::vector<shared::Map>& zones) {
  if (zones.size() <= start_zone) return std::nullopt;
  const auto& town = zones[start_zone];
  if (!town.s_marks.empty()) return town.s_marks.front();
  return town.arrival_point(start_door);
}

template <class T>
void push_bounded(std::vector<T>& record, T entry) {
  // Drops the older half at once instead of one entry each time: with a limit of 100, the entry
  // that finds 100 there first removes the oldest 50.
  if (record.size() >= max_recorded_requests) {
    record.erase(record.begin(), record.begin() + max_recorded_requests / 2);
  }
  record.push_back(std::move(entry));
}

}  // namespace

DevGame::DevGame(std::vector<shared::Map> zones, std::uint32_t seed)
    : zones_(std::move(zones)), random_(seed) {
  // Reads the member, since the parameter has been moved from by now.
  const auto start = start_point_of(zones_);
  if (!start) throw std::invalid_argument("the start zone has no S mark and no first door");
  start_point_ = *start;
  for (const auto& map : zones_) zone_states_.push_back(ZoneState::populate(map));
}

DevGame::DevGame() : DevGame(shared::zones::load_all()) {}

void DevGame::join(std::size_t slot, const login::UserData& user_data) {
  // Whoever held the slot goes first, along with any refusal still counting down there. A player
  // under the same name on this very slot therefore leaves and is not taken over.
  leave(slot);
  if (auto reason = refusal(user_data)) return refuse(slot, *reason);
  // refusal has already made sure that the name cleans up and the key is there, so neither is
  // tested again.
  auto name = login::clean_name(*login::name_from_user_data(user_data)).value();
  const auto key = *login::key_from_user_data(user_data);
  // A matching key lets the login through to admit, which takes over the player of that name.
  if (const auto other = slot_named(name); other && players_.at(*other).key != key) {
    return refuse(slot, name_taken_text);
  }
  if (std::ranges::any_of(bots_, [&](const Player& bot) { return bot.name == name; })) {
    return refuse(slot, name_taken_text);
  }
  admit(slot, std::move(name), key, login::girl_from_user_data(user_data));
}

// The version is compared first, so a client of another version is told that and not that its
// login is bad.
std::optional<std::string> DevGame::refusal(const login::UserData& user_data) const {
  const auto version = login::version_from_user_data(user_data);
  if (version < game_version) return out_of_date_text;
  if (version > game_version) return server_out_of_date_text;
  const auto name = login::name_from_user_data(user_data);
  if (!name) return bad_login_text;
  if (auto cleaned = login::clean_name(*name); !cleaned) return cleaned.error();
  if (!login::key_from_user_data(user_data)) return bad_login_text;
  return std::nullopt;
}

void DevGame::refuse(std::size_t slot, const std::string& reason) {
  log("login refused on slot " + std::to_string(slot) + ": " + reason);
  send(slot, server::Rejected{reason});
  // The slot is not dropped along with the message; drop_lingering counts this down and
  // disconnects it at the end.
  rejected_[slot] = rejected_linger_ticks;
}

// A second login with the same name and key takes the player over, so that a client that lost
// its connection can come back before the old one times out.
void DevGame::admit(std::size_t slot, std::string name, const login::Key& key, bool girl) {
  Player player;
  if (const auto old_slot = slot_named(name)) {
    player = std::move(players_.at(*old_slot));
    players_.erase(*old_slot);
    disconnects_.push_back(*old_slot);
    // The new connection counts its inputs from the start. With the old number kept, queue_inputs
    // would pass over them as already used.
    player.last_applied = 0;
    player.pending_inputs.clear();
    log("login on slot " + std::to_string(slot) + ": " + player.name + " is player " +
        std::to_string(player.id) + ", taken over from slot " + std::to_string(*old_slot));
  } else {
    player = new_player(std::move(name), key, girl);
    log("login on slot " + std::to_string(slot) + ": " + player.name + " is player " +
        std::to_string(player.id));
  }
  // The id and the sheet are copied before the player is moved into the map, as the messages below
  // still need them.
  const auto id = player.id;
  const auto sheet = player.sheet;
  player.slot = slot;
  players_[slot] = std::move(player);
  send(slot, server::Welcome{id});
  // Sent once the player is in the map, so that the newcomer is on the roster and also receives
  // it.
  send_roster();
  send(slot, server::Character{sheet});
  // A player taken over keeps the id and with it the group, which the new client has to be told
  // about.
  if (const auto* members = groups_.group_of(id)) send(slot, server::Group{*members});
}

Player DevGame::new_player(std::string name, const login::Key& key, bool girl) {
  Player player;
  // Bots are made here as well, so they draw on the same numbers and share no id with a player.
  player.id = next_id_++;
  player.name = std::move(name);
  player.key = key;
  player.sheet = shared::CharacterSheet::make_default();
  player.sheet.level = start_level_;
  player.sheet.girl = girl;
  player.state.pos = start_point_;
  sync_state(player);
  // Comes after sync_state, which brings the state into line with the sheet filled in above.
  player.state.hp = player.state.max_hp;
  return player;
}

// Affects players made from now on; those already in the game keep their level.
void DevGame::set_start_level(std::uint8_t level) {
  start_level_ = std::clamp<std::uint8_t>(level, 1, top_level);
}

std::optional<std::size_t> DevGame::slot_named(const std::string& name) const {
  for (const auto& [slot, player] : players_) {
    if (player.name == name) return slot;
  }
  return std::nullopt;
}

void DevGame::leave(std::size_t slot) {
  rejected_.erase(slot);
  const auto found = players_.find(slot);
  if (found == players_.end()) return;
  log("left: " + found->second.name + " (player " + std::to_string(found->second.id) +
      ") on slot " + std::to_string(slot));
  // Done while the player still exists, since erasing makes found unusable. The roster follows
  // last, so it no longer names them.
  leave_group(found->second);
  players_.erase(found);
  send_roster();
}

// Messages from a slot without a player, such as one that was refused, are dropped. The flush at
// the end sends a changed sheet at once, without waiting for the next tick.
void DevGame::receive(std::size_t slot, const shared::ClientMessage& message) {
  const auto found = players_.find(slot);
  if (found == players_.end()) return;
  record(slot, message);
  std::visit([&](const auto& m) { handle(found->second, m); }, message);
  flush_sheets();
}

void DevGame::record(std::size_t slot, const shared::ClientMessage& message) {
  // Inputs arrive so often that they would push the other requests out of the bounded record.
  if (std::holds_alternative<shared::client::Inputs>(message)) return;
  push_bounded(requests_, Request{slot, message});
}

// Each input travels in up to four messages; the sequence number keeps it to one use.
void DevGame::queue_inputs(Player& player, const std::vector<shared::Input>& inputs) {
  for (const auto& input : inputs) {
    // Covers both repeats of inputs already applied and ones that come after their place was
    // skipped. A repeat of one still waiting is ignored by emplace, which keeps the first.
    if (input.seq <= player.last_applied) continue;
    if (player.pending_inputs.size() >= max_pending_inputs) break;
    player.pending_inputs.emplace(input.seq, input);
  }
}

// Players act before the zones step, so monsters and shots meet them where they now stand. Timers
// run after the hits of the tick. Events, sheets and snapshots come after all of that and show the
// finished tick, the sheets before the snapshots so that both agree.
void DevGame::tick() {
  ++tick_;
  for (auto& [slot, player] : players_) {
    apply_inputs(player);
    pick_up(player);
    check_goals(player);
  }
  step_bots();
  for (std::uint8_t z = 0; z < zone_states_.size(); ++z) step_zone(z);
  for (auto& [slot, player] : players_) step_timers(player);
  send_events();
  flush_sheets();
  send_snapshots();
  drop_lingering();
}

void DevGame::fill_busy_zone() {
  auto& zone = zone_states_[start_zone];
  const auto spots = open_spots(zones_[start_zone], start_point_, busy_players + busy_monsters);
  std::size_t monsters = 0;
  for (std::size_t i = 0; i < spots.size(); ++i) {
    // Once there are enough bots, their spots go to monsters, and spots left over when both are
    // complete stay empty.
    if (spot_takes_player(i) && bots_.size() < busy_players) {
      // Bots are kept in bots_ and have no slot. Rosters and snapshots show them, but monsters do
      // not see them and land does not hurt them.
      Player bot = new_player(bot_name(bots_.size()), {}, bots_.size() % 2 == 1);
      bot.state.pos = spots[i];
      bots_.push_back(std::move(bot));
    } else if (monsters < busy_monsters) {
      zone.monsters.push_back(
          Monster::spawn(zone.new_monster_id(), {busy_kind(monsters++), spots[i]}));
    }
  }
  log("busy: " + std::to_string(bots_.size()) + " scripted players and " +
      std::to_string(monsters) + " monsters in " + zones_[start_zone].key);
}

void DevGame::step_bots() {
  for (std::size_t i = 0; i < bots_.size(); ++i) {
    // The result that tells of a swing is not used, and doors are not followed, so bots do nothing
    // but walk.
    shared::step_player(bots_[i].state, bot_input(i, tick_), zones_[bots_[i].zone]);
  }
}

void DevGame::apply_inputs(Player& player) {
  // What exceeds the limit stays queued for the next tick, so a burst of inputs cannot move a
  // player far in one.
  for (std::size_t applied = 0; applied < max_inputs_per_tick && !player.pending_inputs.empty();
       ++applied) {
    const auto first = player.pending_inputs.begin();
    // After input 10, finding 13 at the front records 11 to 12 as missed. They are given up:
    // last_applied moves past them, and queue_inputs turns them away if they still come.
    if (first->first > player.last_applied + 1) {
      push_bounded(missed_inputs_,
                   MissedInputs{player.slot, player.last_applied + 1, first->first - 1});
    }
    apply_input(player, first->second);
    player.last_applied = first->first;
    player.pending_inputs.erase(first);
  }
}

// The map is looked up for every input, since a door may take the player elsewhere between two.
void DevGame::apply_input(Player& player, const shared::Input& input) {
  const auto zone = player.zone;
  const auto& map = zones_[zone];
  // Copied before the movement step, because started_ability finds out what went off by comparing
  // before and after.
  const auto cooldowns = player.state.cooldowns;
  const bool swung = shared::step_player(player.state, input, map);
  // In a safe zone the movement step still runs, cooldowns included, but swings and abilities have
  // no effect.
  if (!map.safe) {
    if (swung) attack(player, zone_states_[zone], random_, kills_);
    if (const auto ability = started_ability(player, cooldowns, input)) {
      carry_out(*ability, player, allies_of(player), zone_states_[zone], map, random_, kills_);
    }
    // A Kill does not say in which zone it happened, so it is settled here, before follow_door can
    // move the player elsewhere.
    settle(zone, kills_);
  }
  follow_door(player);
}

// The movement step starts a slot's cooldown exactly when it lets the ability go off.
std::optional<shared::Ability> DevGame::started_ability(
    const Player& player, const std::array<std::uint16_t, 4>& cooldowns_before,
    const shared::Input& input) const {
  // Slots are numbered from 1 in the input; 0 stands for no ability.
  if (input.ability < 1 || input.ability > 4) return std::nullopt;
  const std::size_t slot = input.ability - 1u;
  // A slot that was already cooling down did not start now, and one still at 0 was not let off.
  if (cooldowns_before[slot] != 0 || player.state.cooldowns[slot] == 0) return std::nullopt;
  return shared::ability_slots(player.state.cls, player.state.big_abilities)[slot];
}

// The user is first, which decides ties in most_hurt. Fallen members are in the list too and are
// passed over by the effects. The pointers lead into players_, so they hold only until a player is
// added or removed.
std::vector<Player*> DevGame::allies_of(Player& player) {
  std::vector<Player*> allies{&player};
  for (auto& [slot, other] : players_) {
    if (&other != &player && other.zone == player.zone && groups_.together(other.id, player.id)) {
      allies.push_back(&other);
    }
  }
  return allies;
}

void DevGame::step_zone(std::uint8_t number) {
  auto& zone = zone_states_[number];
  std::vector<Quarry> quarry;
  // Living monsters stand still in a zone without players, while the wait of fallen ones and the
  // flight of shots go on. A fallen player counts as a visitor but not as quarry.
  bool visited = false;
  for (const auto& [slot, player] : players_) {
    if (player.zone != number) continue;
    visited = true;
    // Monsters leave players alone where the map is safe.
    if (player.alive() && !zones_[number].safe) quarry.push_back({player.id, player.state.pos});
  }
  for (auto& monster : zone.monsters) {
    if (!monster.alive()) {
      // The next id is offered for the returning monster and counted as used only when the call
      // says so.
      if (wait_to_return(monster, zone.next_monster_id)) ++zone.next_monster_id;
    } else if (visited) {
      if (const auto landed = step_monster(monster, zones_[number], quarry, random_)) {
        land(number, *landed);
      }
    }
  }
  step_shots(zone, zones_[number], kills_);
  settle(number, kills_);
  zone.expire_items(tick_);
}

void DevGame::land(std::uint8_t zone, const Landed& landed) {
  for (auto& [slot, player] : players_) {
    const auto pos = player.state.pos;
    if (player.zone != zone || !landed.shape.hits(pos.x, pos.y, shared::player_half_size)) {
      continue;
    }
    // hurt_player lets blows on the fallen pass, so without this comparison a later one would run
    // fall again and take more gold.
    const bool was_alive = player.alive();
    hurt_player(player, landed.damage, zone_states_[zone], tick_);
    if (was_alive && !player.alive()) fall(player);
  }
}

// The loot lies where the monster fell; the killer and the group members in the zone share the
// experience and the quest credit.
void DevGame::settle(std::uint8_t zone, std::vector<Kill>& kills) {
  for (const auto& kill : kills) {
    zone_states_[zone].scatter(monster_drops(kill.kind, random_), kill.pos, tick_);
    for (auto& [slot, player] : players_) {
      // Experience is not divided: each one who shares gets the full amount, but has to be in the
      // zone of the kill, the killer included.
      const bool shares = player.id == kill.player || groups_.together(player.id, kill.player);
      if (shares && player.zone == zone) reward_kill(player, kill);
    }
  }
  // The list is the same one for all zones, so it must be empty before the next one adds to it.
  kills.clear();
}

void DevGame::reward_kill(Player& player, const Kill& kill) {
  auto& zone = zone_states_[player.zone];
  // Each boss is noted once, however often it falls. follow_door asks for these entries where a
  // zone opens after a boss.
  if (kill.kind.is_boss() && std::ranges::find(player.sheet.beaten_bosses, kill.kind) ==
                                 player.sheet.beaten_bosses.end()) {
    player.sheet.beaten_bosses.push_back(kill.kind);
    player.sheet_changed = true;
  }
  if (quest_log::credit_kill(player.sheet, kill.kind)) player.sheet_changed = true;
  // The roster shows levels, so it goes out again when the experience brings a change there.
  if (gain_xp(player, behaviour(kill.kind).xp, zone)) send_roster();
}

void DevGame::fall(Player& player) {
  player.state.recall = 0;
  // Dividing first counts whole hundreds: 250 gold loses the percentage of 200, and less than 100
  // loses nothing.
  const auto lost = player.sheet.gold / 100 * death_pile_percent;
  if (lost == 0) return;
  player.sheet.gold -= lost;
  player.sheet_changed = true;
  // Replaces an earlier pile, whose gold is then gone. A fall that costs nothing has returned
  // above and leaves the old pile lying.
  player.death_pile = DeathPile{player.zone, player.state.pos, lost};
}

void DevGame::pick_up(Player& player) {
  if (!player.alive()) return;
  auto& zone = zone_states_[player.zone];
  const auto pos = player.state.pos;
  // The pile belongs to this player alone, so no one else can pick it up.
  if (auto& pile = player.death_pile;
      pile && pile->zone == player.zone && distance(pile->pos, pos) <= pickup_range) {
    player.sheet.add_gold(pile->gold);
    // The event has room for 65535 at most; the purse has already received the full amount.
    const auto shown = static_cast<std::uint16_t>(std::min(pile->gold, 65535u));
    zone.add_event(
        shared::event::PickedUp{player.as_target(), shared::ItemKind::Coins, shown, pile->pos});
    player.sheet_changed = true;
    pile.reset();
  }
  std::erase_if(zone.ground_items, [&](GroundItem& item) {
    const bool near = distance(item.pos, pos) <= pickup_range;
    // Something the player dropped is not taken straight back from under their feet. Once they
    // have stepped out of range the mark is cleared, and coming back picks it up. Others can take
    // it at any time.
    if (item.dropped_by == player.id) {
      if (!near) item.dropped_by = 0;
      return false;
    }
    // The distance is tested first because take_item already moves goods into the bag.
    return near && take_item(player, item, zone);
  });
}

// Gold goes to the purse; anything else into the bag as far as it fits. True when nothing is
// left on the ground.
bool DevGame::take_item(Player& player, GroundItem& item, ZoneState& zone) {
  auto& stack = item.stack;
  std::uint16_t taken = stack.count;
  if (stack.kind == shared::ItemKind::Coins) {
    player.sheet.add_gold(stack.count);
  } else {
    // add returns what did not fit: from a stack of 10 with room for 7 it returns 3, so 7 are
    // taken and 3 stay on the ground.
    taken -= player.sheet.bag.add(stack.kind, stack.count);
  }
  // With a full bag this is reached every tick the player stands there, so it ends without an
  // event or a new sheet.
  if (taken == 0) return false;
  zone.add_event(shared::event::PickedUp{player.as_target(), stack.kind, taken, item.pos});
  player.sheet_changed = true;
  stack.count = static_cast<std::uint16_t>(stack.count - taken);
  return stack.count == 0;
}

void DevGame::check_goals(Player& player) {
  const auto met = quest_log::mark_reached(player.sheet, zones_[player.zone], player.state.pos);
  for (const auto n : met) {
    // Dereferenced without a test, so mark_reached must return the numbers of existing quests.
    const auto& quest = *shared::quests::by_id(n);
    if (quest.goal == shared::Quest::Goal::Find) notice(player, fill(found_text, *quest.place));
  }
  if (!met.empty()) player.sheet_changed = true;
}

// Server-owned timers: the wait of a fallen player, the spells that wear off, a recall.
void DevGame::step_timers(Player& player) {
  auto& s = player.state;
  if (!player.alive()) {
    // Returns while the count is still above 0 after this tick; when it reaches 0, the player gets
    // full health and goes to the start point.
    if (s.respawn > 0 && --s.respawn > 0) return;
    s.respawn = 0;
    s.hp = s.max_hp;
    if (player.zone == start_zone) {
      s.pos = start_point_;
    } else {
      move_to_zone(player, start_zone, start_point_);
    }
    return;
  }
  for (auto* timer : {&s.guard, &s.courage, &s.rage}) {
    if (*timer > 0) --*timer;
  }
  // Gives back one chat message a second, up to the burst.
  if (tick_ % ticks_per_second == 0 && player.chat_allowance < chat_burst) ++player.chat_allowance;
  if (s.recall > 0) {
    // Any change of place since the recall began breaks it off, so the player has to stand still
    // until the count ends.
    if (s.pos != player.recall_from) {
      s.recall = 0;
    } else if (--s.recall == 0) {
      move_to_zone(player, start_zone, start_point_);
    }
  }
  // What is left of the pool goes with its time, so the state does not go on showing a shield that
  // no longer protects.
  if (s.shield_time > 0 && --s.shield_time == 0) s.shield = 0;
  if (s.stone_time > 0 && --s.stone_time == 0) s.stone = 0;
  regenerate(player);
}

void DevGame::regenerate(Player& player) {
  auto& s = player.state;
  // Health comes back once a second, on the same ticks for everyone.
  if (s.hp >= s.max_hp || tick_ % ticks_per_second != 0) return;
  if (tick_ - player.last_hurt_tick < regen_delay_ticks) return;
  // A fiftieth of the maximum but at least 1, plus the gear's bonus: 250 gives 5, 30 gives 1.
  const auto amount =
      std::max<std::int32_t>(1, s.max_hp / 50) + player.sheet.bonus(shared::BonusKind::Regen);
  s.hp = static_cast<std::int16_t>(std::clamp<std::int32_t>(s.hp + amount, 1, s.max_hp));
}

Player* DevGame::player_with_id(std::uint64_t id) {
  for (auto& [slot, player] : players_) {
    if (player.id == id) return &player;
  }
  return nullptr;
}

void DevGame::send_events() {
  // Events stay in their zone: players elsewhere do not get them, and those of a zone without
  // players are dropped.
  for (std::uint8_t z = 0; z < zone_states_.size(); ++z) {
    auto& events = zone_states_[z].events;
    if (events.empty()) continue;
    const server::Events message{tick_, std::move(events)};
    // A moved-from vector is not promised to be empty, so it is cleared before the next tick adds
    // to it.
    events.clear();
    for (const auto& [slot, player] : players_) {
      if (player.zone == z) send(slot, message);
    }
  }
}

void DevGame::flush_sheets() {
  for (auto& [slot, player] : players_) {
    // Reads and resets the flag in one go, so several changes since the last flush cost one
    // message.
    if (!std::exchange(player.sheet_changed, false)) continue;
    sync_state(player);
    send(slot, server::Character{player.sheet});
  }
}

void DevGame::follow_door(Player& player) {
  const auto door = zones_[player.zone].door_at(player.state.pos.x, player.state.pos.y);
  if (!door) {
    player.on_door = false;
    return;
  }
  // A door acts on the step onto it, not while the player stands there. A refused player thus gets
  // the notice once and has to step off before trying again.
  if (std::exchange(player.on_door, true)) return;
  const auto to = shared::zones::destination(zones_, player.zone, *door);
  if (!to) return;
  const auto& target = zones_[to->zone];
  const auto arrival = target.arrival_point(to->door);
  if (!arrival) return;
  if (player.sheet.level < target.min_level) {
    return notice(player, fill(zone_level_text, target.min_level, target.name));
  }
  if (target.after_boss && !shared::has_beaten(player.sheet, *target.after_boss)) {
    return notice(player, fill(zone_boss_text, target.after_boss->name(), target.name));
  }
  move_to_zone(player, static_cast<std::uint8_t>(to->zone), *arrival);
}

void DevGame::move_to_zone(Player& player, std::uint8_t zone, shared::Vec2 pos) {
  log(player.name + " goes to " + zones_[zone].key);
  player.zone = zone;
  player.on_door = false;
  player.state.pos = pos;
  // Movement under way is stopped, so that a dash begun in the old zone does not run on in the new
  // one.
  player.state.moved = {};
  player.state.dash = 0;
  send_roster();
}

// Everyone gets the complete list, whatever zone they are in, so it is sent again after a join, a
// leave, a change of zone or a new level.
void DevGame::send_roster() {
  server::Roster roster;
  const auto add = [&](const Player& player) {
    roster.players.push_back(
        {player.id, player.name, player.sheet.level, player.sheet.cls, player.zone});
  };
  std::ranges::for_each(bots_, add);
  for (const auto& [slot, player] : players_) add(player);
  for (const auto& [slot, player] : players_) send(slot, roster);
}

// Each zone's view is built once a tick; only the ack differs between its players.
void DevGame::send_snapshots() {
  std::map<std::uint8_t, shared::Snapshot> by_zone;
  for (const auto& [slot, player] : players_) {
    if (!by_zone.contains(player.zone)) by_zone.emplace(player.zone, zone_snapshot(player.zone));
  }
  for (const auto& [slot, player] : players_) {
    // A copy for each player, since see_as writes into it what only that player may see.
    auto snapshot = by_zone.at(player.zone);
    snapshot.ack = player.last_applied;
    see_as(player, snapshot);
    send(slot, server::Snapshot{std::move(snapshot)});
  }
}

// What differs between the players of a zone: the chests open to each and their own pile.
void DevGame::see_as(const Player& player, shared::Snapshot& snapshot) const {
  const auto& chests = zone_states_[player.zone].chests;
  const bool too_low = player.sheet.level < zones_[player.zone].min_level;
  // zone_snapshot lists the chests in the order of the zone, so the same index means the same
  // chest in both.
  for (std::size_t i = 0; i < chests.size() && i < snapshot.chests.size(); ++i) {
    // Too low a level comes before the question whether the chest was opened.
    if (too_low) {
      snapshot.chests[i].state = shared::ChestState::NotForYou;
    } else if (chests[i].opened_by(player.id, tick_)) {
      snapshot.chests[i].state = shared::ChestState::Opened;
    }
  }
  if (player.death_pile) {
    // The zone goes along because the pile is reported even while the player is somewhere else.
    snapshot.death_pile = std::make_pair(player.death_pile->zone, player.death_pile->pos);
  }
}

shared::Snapshot DevGame::zone_snapshot(std::uint8_t number) const {
  shared::Snapshot snapshot;
  snapshot.tick = tick_;
  snapshot.zone = number;
  for (const auto& bot : bots_) {
    if (bot.zone == number) snapshot.players.emplace_back(bot.id, bot.state);
  }
  for (const auto& [slot, player] : players_) {
    if (player.zone == number) snapshot.players.emplace_back(player.id, player.state);
  }
  const auto& zone = zone_states_[number];
  for (const auto& monster : zone.monsters) {
    if (monster.alive()) {
      snapshot.monsters.push_back(monster.view());
      if (monster.warning_is_blast()) snapshot.blasts.push_back(*monster.warning);
    } else if (monster.kind.is_boss()) {
      snapshot.boss_countdowns.push_back({monster.kind, monster.home, monster.respawn});
    }
  }
  for (const auto& shot : zone.shots) {
    snapshot.shots.push_back({shot.id, shot.kind, shot.pos, shot.dir});
  }
  for (const auto& item : zone.ground_items) {
    snapshot.ground_items.push_back({item.id, item.stack.kind, item.stack.count, item.pos});
  }
  for (const auto& chest : zone.chests) {
    // ForYou is the starting value, which see_as changes for the players it does not fit.
    snapshot.chests.push_back({chest.id, chest.pos, shared::ChestState::ForYou});
  }
  return snapshot;
}

void DevGame::drop_lingering() {
  for (auto it = rejected_.begin(); it != rejected_.end();) {
    if (--it->second > 0) {
      ++it;
      continue;
    }
    disconnects_.push_back(it->first);
    // Erasing makes the iterator unusable, so the loop goes on from the one that erase returns.
    it = rejected_.erase(it);
  }
}

// Hands the list over and leaves an empty one, so each message is fetched once and in the order it
// was sent.
std::vector<Outgoing> DevGame::take_outgoing() { return std::exchange(outgoing_, {}); }

std::vector<std::size_t> DevGame::take_disconnects() { return std::exchange(disconnects_, {}); }

std::vector<std::string> DevGame::take_log() { return std::exchange(log_, {}); }

const Player* DevGame::player(std::size_t slot) const {
  const auto found = players_.find(slot);
  return found == players_.end() ? nullptr : &found->second;
}

Player* DevGame::player(std::size_t slot) {
  const auto found = players_.find(slot);
  return found == players_.end() ? nullptr : &found->second;
}

void DevGame::send(std::size_t slot, shared::ServerMessage message) {
  outgoing_.push_back({slot, std::move(message)});
}

void DevGame::notice(const Player& player, std::string text) {
  send(player.slot, server::Notice{std::move(text)});
}

void DevGame::log(std::string line) { log_.push_back(std::move(line)); }

}  // namespace dev_server
