/*
 * Holds game events back until the render clock reaches them, so that they show together with the
 * motion they belong to, and hands them to the scripts along with chat, notices and invites.
 * release_events moves due events from pending_events to ready_events; take_events later turns
 * those into dictionaries.
 */
#include <limits>
#include <utility>

#include "client_ext/frame.hpp"
#include "client_ext/net_client.hpp"
#include "shared/abilities.hpp"

namespace client_ext {
namespace {

namespace event = shared::event;

using engine::Vector2;

PackedStringArray take_texts(DrainedQueue<std::string>& queue) {
  const auto taken = queue.take();
  return PackedStringArray(taken.begin(), taken.end());
}

// What the scripts see of one event beyond its type, position and target.
struct EventDetails {
  std::int64_t amount = 0;
  std::string_view item_name;
  float radius = 0.0f;
};

// Event types without a branch of their own get zero, an empty name and no radius, so
// event_dictionary can set the same keys for each event. A defeated boss's name travels in
// item_name.
template <class E>
EventDetails details_of(const E& e) {
  if constexpr (std::is_same_v<E, event::Damaged> || std::is_same_v<E, event::Healed> ||
                std::is_same_v<E, event::GainedXp>) {
    return {e.amount, {}, 0.0f};
  } else if constexpr (std::is_same_v<E, event::LevelUp>) {
    return {e.level, {}, 0.0f};
  } else if constexpr (std::is_same_v<E, event::PickedUp>) {
    return {e.count, e.kind.stats().name, 0.0f};
  } else if constexpr (std::is_same_v<E, event::BossDefeated>) {
    return {0, e.kind.name(), 0.0f};
  } else if constexpr (std::is_same_v<E, event::UsedAbility>) {
    return {e.amount, e.ability.name(), e.ability.stats().radius};
  } else if constexpr (std::is_same_v<E, event::Exploded>) {
    return {0, {}, e.radius};
  } else {
    return {};
  }
}

Dictionary event_dictionary(const ViewKeys& k, const shared::GameEvent& game_event,
                            std::optional<std::uint64_t> my_id) {
  return std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        bool is_monster = true;
        // An explosion has no target and keeps these values: is_monster true and the id
        // 4294967295.
        std::int64_t target_id = std::numeric_limits<std::uint32_t>::max();
        bool is_me = false;
        if constexpr (!std::is_same_v<E, event::Exploded>) {
          if (const auto* player = std::get_if<shared::target::Player>(&e.target)) {
            is_monster = false;
            target_id = static_cast<std::int64_t>(player->id);
            is_me = my_id && *my_id == player->id;
          } else {
            // Throws if the target is neither a player nor a monster, so a further kind of target
            // needs its own branch.
            target_id = std::get<shared::target::Monster>(e.target).id;
          }
        }
        const auto details = details_of(e);
        Dictionary d;
        d.set(k.type, shared::kind_name(game_event));
        d.set(k.pos, Vector2{e.pos.x, e.pos.y});
        d.set(k.amount, details.amount);
        d.set(k.is_monster, is_monster);
        d.set(k.target_id, target_id);
        d.set(k.is_me, is_me);
        d.set(k.item_name, details.item_name);
        d.set(k.radius, details.radius);
        return d;
      },
      game_event);
}

// Everyone leaves the switch and shares the final return with any value outside the enum.
std::string_view channel_name(shared::ChatChannel channel) {
  switch (channel) {
    case shared::ChatChannel::Group:
      return "group";
    case shared::ChatChannel::Whisper:
      return "whisper";
    case shared::ChatChannel::Everyone:
      break;
  }
  return "everyone";
}

// Whether the oldest waiting event, stamped `tick`, goes to the scripts now: when the render
// clock reaches it, when the clock would not reach it in any real delay, or when the waiting
// events have grown past their memory.
bool is_due(const NetClientState& state, std::uint32_t tick) {
  if (state.render_tick && tick <= *state.render_tick) return true;
  // Widened to signed 64 bits because the event may be older than the snapshot: 95 against 100
  // gives -5, where unsigned numbers would wrap to a huge lead.
  if (state.last_snapshot_tick &&
      std::int64_t{tick} - std::int64_t{*state.last_snapshot_tick} > event_lead_limit)
    return true;
  // Counts the entries themselves, not memory they own elsewhere. Each release lowers the sum, so
  // release_events stops once it is back within the limit.
  return state.pending_events.size() * sizeof(PendingEvent) > pending_events_byte_limit;
}

}  // namespace

// Looks only at the front, so an event that is not due holds back those behind it and the order of
// arrival is kept.
void release_events(NetClientState& state) {
  auto& pending = state.pending_events;
  while (!pending.empty() && is_due(state, pending.front().tick)) {
    state.ready_events.push(std::move(pending.front().event));
    pending.pop_front();
  }
}

PackedInt64Array NetClient::get_group() const {
  return PackedInt64Array(state_.group.begin(), state_.group.end());
}

PackedStringArray NetClient::take_group_invites() { return take_texts(state_.group_invites); }

PackedStringArray NetClient::take_notices() { return take_texts(state_.notices); }

TypedArray<Dictionary> NetClient::take_chat() {
  const ViewKeys& k = state_.keys;
  TypedArray<Dictionary> lines;
  for (const auto& line : state_.chat.take()) {
    Dictionary d;
    d.set(k.channel, channel_name(line.channel));
    d.set(k.from, line.from);
    d.set(k.to, line.to);
    d.set(k.text, line.text);
    lines.push_back(std::move(d));
  }
  return lines;
}

// The is_me mark is worked out here, with my_id as it stands when the scripts take the events, not
// when they arrived.
TypedArray<Dictionary> NetClient::take_events() {
  TypedArray<Dictionary> events;
  for (const auto& e : state_.ready_events.take()) {
    events.push_back(event_dictionary(state_.keys, e, state_.my_id));
  }
  return events;
}

}  // namespace client_ext
