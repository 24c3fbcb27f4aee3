/*
 * Checks what waits in the client between the server's messages and the scripts that collect them.
 * Events first wait for the render clock to reach their tick, then move to a ready queue, while
 * notices, invitations and chat lines go directly into queues of their own. A take call returns a
 * queue's contents as engine values and empties it. Several tests number their entries and
 * overfill a queue, so the entries that come out show that the oldest were the ones lost.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "client_ext/frame.hpp"
#include "client_fixture.hpp"

namespace {

using engine::Dictionary;
using engine::Variant;
using engine::Vector2;

namespace event = shared::event;
namespace server = shared::server;

// A missing key gives an empty Variant, so a comparison with the expected value fails without
// ending the test.
Variant at(const Dictionary& d, const char* key) {
  const auto* found = d.find(Variant(key));
  return found ? *found : Variant();
}

// A value of the wrong type is recorded as a failure and read as an empty dictionary, so the
// remaining checks still run.
Dictionary dict(const Variant& v) {
  auto d = v.as<Dictionary>();
  EXPECT_TRUE(d.has_value()) << engine::to_text(v) << " is not a Dictionary";
  return d.value_or(Dictionary());
}

TEST(EventRelease, WaitsForTheRenderClockToReachTheTick) {
  client_ext::NetClientState state;
  client_ext::apply_message(state, server::Events{500, {event::Regrew{}}});
  // Without a render tick no event can be due.
  client_ext::release_events(state);
  EXPECT_TRUE(state.ready_events.empty());
  state.render_tick = 497.2f;
  client_ext::release_events(state);
  EXPECT_TRUE(state.ready_events.empty());
  // An event is due when the clock is exactly on its tick, not only once it is past.
  state.render_tick = 500.0f;
  client_ext::release_events(state);
  EXPECT_EQ(state.ready_events.size(), 1u);
  EXPECT_TRUE(state.pending_events.empty());
}

// The render clock runs a few ticks behind the newest snapshot; an event stamped far beyond that
// snapshot is let go at once rather than kept waiting.
TEST(EventRelease, EventsFarAheadOfTheNewestSnapshotAreDueAtOnce) {
  // With the clock at 997, tick 997 is due and 998 still waits. The lead limit is inclusive: an
  // event exactly that far past the newest snapshot waits, and one tick more releases it.
  const std::uint32_t newest = 1000;
  const struct {
    std::uint32_t tick;
    bool released;
  } cases[] = {
      {997, true},
      {998, false},
      {newest + client_ext::event_lead_limit, false},
      {newest + client_ext::event_lead_limit + 1, true},
      {0xFFFFFFF0u, true},
  };
  for (const auto& c : cases) {
    client_ext::NetClientState state;
    state.last_snapshot_tick = newest;
    state.render_tick = 997.0;
    client_ext::apply_message(state, server::Events{c.tick, {event::Regrew{}}});
    client_ext::release_events(state);
    EXPECT_EQ(state.ready_events.size(), c.released ? 1u : 0u) << c.tick;
  }
  // Before any snapshot there is nothing to measure ahead from.
  client_ext::NetClientState state;
  client_ext::apply_message(state, server::Events{0xFFFFFFF0u, {event::Regrew{}}});
  client_ext::release_events(state);
  EXPECT_TRUE(state.ready_events.empty());
}

TEST(EventRelease, PastTheByteLimitTheOldestWaitingEventsGoFirst) {
  // The number of waiting events that fit the byte limit, counting each as the size of its struct.
  constexpr std::size_t room =
      client_ext::pending_events_byte_limit / sizeof(client_ext::PendingEvent);
  constexpr std::size_t over = 100;
  client_ext::NetClientState state;
  state.last_snapshot_tick = 1000;
  state.render_tick = 997.0;
  const auto regrew = [](std::size_t i) {
    return event::Regrew{shared::target::Monster{static_cast<std::uint32_t>(i)}, {}};
  };
  std::vector<shared::GameEvent> events;
  for (std::size_t i = 0; i < room + over; ++i) events.push_back(regrew(i));
  // Tick 1010 lies ahead of the clock at 997, so these events can only be released early for lack
  // of room.
  client_ext::apply_message(state, server::Events{1010, std::move(events)});
  client_ext::release_events(state);
  ASSERT_EQ(state.ready_events.size(), over);
  EXPECT_EQ(state.pending_events.size(), room);
  // Events 0 to 99 are let go and the rest keep waiting, so the last one ready is number 99. Being
  // over the limit releases events early; it does not discard them.
  EXPECT_EQ(state.ready_events.entries().back(), shared::GameEvent(regrew(over - 1)));

  // Released together, they are more than the ready queue keeps: its newest stay.
  state.render_tick = 1010.0;
  client_ext::release_events(state);
  const std::size_t kept = client_ext::ready_event_limits.entries;
  ASSERT_EQ(state.ready_events.size(), kept);
  // The highest number is room + over - 1, so the newest kept entries begin at room + over - kept.
  // The hundred released earlier are among those pushed out.
  EXPECT_EQ(state.ready_events.entries().front(), shared::GameEvent(regrew(room + over - kept)));
  EXPECT_TRUE(state.pending_events.empty());
}

TEST(TakeEvents, GivesOneDictionaryPerEventWithItsKeysInOrder) {
  client_ext::NetClient node;
  auto& state = node.state();
  state.my_id = 7;
  // The events differ in what they fill in: another player, this player, a monster, and no target
  // at all. Between them they show which values a script sees when a field does not apply.
  for (const shared::GameEvent& e : {
           shared::GameEvent(event::LevelUp{shared::target::Player{8}, 7, {1, 2}}),
           shared::GameEvent(
               event::PickedUp{shared::target::Player{7}, shared::ItemKind::RedPotion, 3, {}}),
           shared::GameEvent(event::Damaged{shared::target::Player{7}, -12, {}}),
           shared::GameEvent(event::Damaged{shared::target::Monster{40}, 30, {}}),
           shared::GameEvent(event::Exploded{{5, 6}, 48.0f}),
           shared::GameEvent(event::Shield{shared::target::Player{7}, {}, false}),
       }) {
    state.ready_events.push(e);
  }
  const auto events = node.take_events();
  ASSERT_EQ(events.size(), 6u);
  const auto level_up = dict(events[0]);
  std::vector<std::string> keys;
  for (const auto& entry : level_up) {
    keys.push_back(entry.key.as<engine::String>().value_or(engine::String()).utf8());
  }
  // Scripts may walk the dictionary, so the order of the keys is checked as well as their
  // presence.
  EXPECT_EQ(keys, (std::vector<std::string>{"type", "pos", "amount", "is_monster", "target_id",
                                            "is_me", "item_name", "radius"}));
  EXPECT_EQ(at(level_up, "type"), Variant("level_up"));
  EXPECT_EQ(at(level_up, "amount"), Variant(7));
  EXPECT_EQ(at(level_up, "pos"), Variant(Vector2{1, 2}));
  EXPECT_EQ(at(level_up, "is_me"), Variant(false));

  const auto picked = dict(events[1]);
  // The number of items picked up is given as the amount, the same key that holds a level or a
  // change in health.
  EXPECT_EQ(at(picked, "amount"), Variant(3));
  EXPECT_EQ(at(picked, "item_name"), Variant("Red Potion"));
  EXPECT_EQ(at(picked, "is_me"), Variant(true));

  const auto hurt = dict(events[2]);
  EXPECT_EQ(at(hurt, "amount"), Variant(-12));
  EXPECT_EQ(at(hurt, "is_monster"), Variant(false));
  EXPECT_EQ(at(hurt, "target_id"), Variant(7));

  const auto hit = dict(events[3]);
  EXPECT_EQ(at(hit, "is_monster"), Variant(true));
  EXPECT_EQ(at(hit, "target_id"), Variant(40));
  EXPECT_EQ(at(hit, "is_me"), Variant(false));

  const auto blast = dict(events[4]);
  // An explosion has no target. It is reported as a monster with id 4294967295, the largest 32-bit
  // value, so scripts must not look that id up as a real monster.
  EXPECT_EQ(at(blast, "is_monster"), Variant(true));
  EXPECT_EQ(at(blast, "target_id"), Variant(4294967295));
  EXPECT_EQ(at(blast, "radius"), Variant(48.0));

  // The false flag is what turns a shield event into shield_broken.
  EXPECT_EQ(at(dict(events[5]), "type"), Variant("shield_broken"));
  EXPECT_TRUE(node.take_events().empty());
}

TEST(TakeChat, NamesTheChannelAndEmptiesTheQueue) {
  client_ext::NetClient node;
  client_ext::apply_message(node.state(),
                            server::Chat{shared::ChatChannel::Whisper, "Ada", "Bo", "psst"});
  client_ext::apply_message(node.state(),
                            server::Chat{shared::ChatChannel::Everyone, "Cy", "", "hi"});
  const auto lines = node.take_chat();
  ASSERT_EQ(lines.size(), 2u);
  const auto whisper = dict(lines[0]);
  EXPECT_EQ(at(whisper, "channel"), Variant("whisper"));
  EXPECT_EQ(at(whisper, "from"), Variant("Ada"));
  EXPECT_EQ(at(whisper, "to"), Variant("Bo"));
  EXPECT_EQ(at(whisper, "text"), Variant("psst"));
  EXPECT_EQ(at(dict(lines[1]), "channel"), Variant("everyone"));
  EXPECT_TRUE(node.take_chat().empty());
}

TEST(Queues, GroupIsReadAndInvitesAreTakenOnce) {
  client_ext::NetClient node;
  client_ext::apply_message(node.state(), server::Group{{3, 9}});
  client_ext::apply_message(node.state(), server::GroupInvite{"Ada"});
  // Reading the group leaves it in place, so two reads agree, whereas taking the invitations
  // empties their queue.
  EXPECT_EQ(node.get_group(), node.get_group());
  EXPECT_EQ(node.get_group().size(), 2u);
  EXPECT_EQ(node.take_group_invites().size(), 1u);
  EXPECT_TRUE(node.take_group_invites().empty());
}

// A server can send news faster than the scripts take it. Each queue keeps its newest entries
// within its limits, the oldest going first; a text too big for the whole queue is dropped.
TEST(Queues, PastTheirLimitsTheOldestNewsGoesFirst) {
  using Add = std::function<void(client_ext::NetClientState&, std::string)>;
  using Take = std::function<std::vector<std::string>(client_ext::NetClient&)>;
  // Turns engine strings into standard ones, so that each kind of queue can be compared in the
  // same way.
  const auto texts = [](const engine::PackedStringArray& taken) {
    std::vector<std::string> out;
    for (const auto& text : taken) out.push_back(text.utf8());
    return out;
  };
  const struct {
    const char* what;
    Add add;
    Take take;
  } cases[] = {
      {"notices",
       [](auto& state, std::string text) {
         client_ext::apply_message(state, server::Notice{std::move(text)});
       },
       [&](client_ext::NetClient& node) { return texts(node.take_notices()); }},
      {"group invitations",
       [](auto& state, std::string text) {
         client_ext::apply_message(state, server::GroupInvite{std::move(text)});
       },
       [&](client_ext::NetClient& node) { return texts(node.take_group_invites()); }},
      {"chat lines",
       [](auto& state, std::string text) {
         client_ext::apply_message(
             state, server::Chat{shared::ChatChannel::Everyone, "Ada", "", std::move(text)});
       },
       [](client_ext::NetClient& node) {
         std::vector<std::string> out;
         for (const auto& line : node.take_chat()) {
           out.push_back(at(dict(line), "text").as<engine::String>().value().utf8());
         }
         return out;
       }},
  };
  const auto limits = client_ext::text_queue_limits;
  // The number comes first and dots fill the text to a fixed length, as in "12......", so an entry
  // shows its position and all entries in a batch have equal size. The length must be at least the
  // number of digits, or the number itself would be cut.
  const auto numbered = [](std::size_t i, std::size_t length) {
    std::string text = std::to_string(i);
    text.resize(length, '.');
    return text;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    client_ext::NetClient node;
    const std::size_t over = 5;
    // The texts are short, so here the limit on entries applies. Entries 0 to 4 are lost and
    // number 5 becomes the oldest.
    for (std::size_t i = 0; i < limits.entries + over; ++i) c.add(node.state(), numbered(i, 8));
    auto taken = c.take(node);
    ASSERT_EQ(taken.size(), limits.entries);
    EXPECT_EQ(taken.front(), numbered(over, 8));
    EXPECT_EQ(taken.back(), numbered(limits.entries + over - 1, 8));

    const std::size_t length = 10000;
    // Twice as much text as the byte limit allows, so about half of it has to go.
    const std::size_t sent = 2 * limits.bytes / length;
    for (std::size_t i = 0; i < sent; ++i) c.add(node.state(), numbered(i, length));
    taken = c.take(node);
    ASSERT_FALSE(taken.empty());
    EXPECT_LE(taken.size() * length, limits.bytes);
    // An entry may cost more than its text, and 200 bytes are allowed for that. The bound fails if
    // the queue discards much more than it needs to.
    EXPECT_GE(taken.size() * (length + 200), limits.bytes);
    EXPECT_EQ(taken.front(), numbered(sent - taken.size(), length));
    EXPECT_EQ(taken.back(), numbered(sent - 1, length));

    c.add(node.state(), "kept");
    // The text alone fills the whole limit. It has to be refused before anything is removed to
    // make room, or "kept" would be lost for a text that cannot be stored anyway.
    c.add(node.state(), std::string(limits.bytes, 'x'));
    EXPECT_EQ(c.take(node), std::vector<std::string>{"kept"});
  }
}

TEST(Queues, PastTheirLimitReadyEventsLoseTheOldestFirst) {
  client_ext::NetClient node;
  auto& state = node.state();
  // The clock is already on the events' tick, so each one is released in the same round it
  // arrives. The ready queue therefore overflows one event at a time and not in a single batch.
  state.render_tick = 10.0;
  const std::size_t limit = client_ext::ready_event_limits.entries;
  const std::size_t over = 5;
  for (std::size_t i = 0; i < limit + over; ++i) {
    client_ext::apply_message(
        state, server::Events{10, {event::Regrew{shared::target::Monster{std::uint32_t(i)}, {}}}});
    client_ext::release_events(state);
  }
  const auto events = node.take_events();
  ASSERT_EQ(events.size(), limit);
  // Monsters 0 to 4 were pushed out, so the first event left is for monster 5.
  EXPECT_EQ(at(dict(events[0]), "target_id"), Variant(over));
  EXPECT_EQ(at(dict(events[limit - 1]), "target_id"), Variant(limit + over - 1));
}

}  // namespace
