#include <gtest/gtest.h>

#include "client_ext/frame.hpp"
#include "client_fixture.hpp"

namespace {

using engine::Dictionary;
using engine::Variant;
using engine::Vector2;

namespace event = shared::event;
namespace server = shared::server;

Variant at(const Dictionary& d, const char* key) {
  const auto* found = d.find(Variant(key));
  return found ? *found : Variant();
}

Dictionary dict(const Variant& v) {
  auto d = v.as<Dictionary>();
  EXPECT_TRUE(d.has_value()) << engine::to_text(v) << " is not a Dictionary";
  return d.value_or(Dictionary());
}

TEST(EventRelease, WaitsForTheRenderClockToReachTheTick) {
  client_ext::NetClientState state;
  client_ext::apply_message(state, server::Events{500, {event::Regrew{}}});
  client_ext::release_events(state);
  EXPECT_TRUE(state.ready_events.empty());
  state.render_tick = 497.2f;
  client_ext::release_events(state);
  EXPECT_TRUE(state.ready_events.empty());
  state.render_tick = 500.0f;
  client_ext::release_events(state);
  EXPECT_EQ(state.ready_events.size(), 1u);
  EXPECT_TRUE(state.pending_events.empty());
}

// The render clock runs a few ticks behind the newest snapshot; an event stamped far beyond that
// snapshot is let go at once rather than kept waiting.
TEST(EventRelease, EventsFarAheadOfTheNewestSnapshotAreDueAtOnce) {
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
  client_ext::apply_message(state, server::Events{1010, std::move(events)});
  client_ext::release_events(state);
  ASSERT_EQ(state.ready_events.size(), over);
  EXPECT_EQ(state.pending_events.size(), room);
  EXPECT_EQ(state.ready_events.back(), shared::GameEvent(regrew(over - 1)));

  state.render_tick = 1010.0;
  client_ext::release_events(state);
  ASSERT_EQ(state.ready_events.size(), room + over);
  EXPECT_EQ(state.ready_events[over], shared::GameEvent(regrew(over)));
  EXPECT_TRUE(state.pending_events.empty());
}

TEST(TakeEvents, GivesOneDictionaryPerEventWithItsKeysInOrder) {
  client_ext::NetClient node;
  auto& state = node.state();
  state.my_id = 7;
  state.ready_events = {
      event::LevelUp{shared::target::Player{8}, 7, {1, 2}},
      event::PickedUp{shared::target::Player{7}, shared::ItemKind::RedPotion, 3, {}},
      event::Damaged{shared::target::Player{7}, -12, {}},
      event::Damaged{shared::target::Monster{40}, 30, {}},
      event::Exploded{{5, 6}, 48.0f},
      event::Shield{shared::target::Player{7}, {}, false},
  };
  const auto events = node.take_events();
  ASSERT_EQ(events.size(), 6u);
  const auto level_up = dict(events[0]);
  std::vector<std::string> keys;
  for (const auto& entry : level_up) {
    keys.push_back(entry.key.as<engine::String>().value_or(engine::String()).utf8());
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"type", "pos", "amount", "is_monster", "target_id",
                                            "is_me", "item_name", "radius"}));
  EXPECT_EQ(at(level_up, "type"), Variant("level_up"));
  EXPECT_EQ(at(level_up, "amount"), Variant(7));
  EXPECT_EQ(at(level_up, "pos"), Variant(Vector2{1, 2}));
  EXPECT_EQ(at(level_up, "is_me"), Variant(false));

  const auto picked = dict(events[1]);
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
  EXPECT_EQ(at(blast, "is_monster"), Variant(true));
  EXPECT_EQ(at(blast, "target_id"), Variant(4294967295));
  EXPECT_EQ(at(blast, "radius"), Variant(48.0));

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
  EXPECT_EQ(node.get_group(), node.get_group());
  EXPECT_EQ(node.get_group().size(), 2u);
  EXPECT_EQ(node.take_group_invites().size(), 1u);
  EXPECT_TRUE(node.take_group_invites().empty());
}

}  // namespace
