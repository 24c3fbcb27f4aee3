/*
 * Checks that keeping texts for reuse never changes what a view shows. ServerTexts is tested
 * directly for equality, size limit and clearing, then item and quest dictionaries from a used
 * table are compared with ones from a new table. The last test renames players between two rounds
 * of view calls and reads both the new and the earlier answers.
 */
#include <gtest/gtest.h>

#include <string>

#include "client_ext/character_views.hpp"
#include "client_ext/view_texts.hpp"
#include "client_ext/world_views.hpp"
#include "view_fixture.hpp"

namespace views_test {
namespace {

namespace views = client_ext::views;
using client_ext::ServerTexts;
using shared::ItemKind;

TEST(ServerTexts, AReusedTextEqualsAFreshOne) {
  const ServerTexts texts;
  const std::string long_text(ServerTexts::longest + 1, 'x');
  // Covers plain, non-ASCII and empty texts, and one a single character over the longest that is
  // kept. The first three are stored, hence the size of 3 below.
  const std::string_view samples[] = {"Ada", "Élodie", "", long_text};
  for (const std::string_view text : samples) {
    const Variant first = texts.get(text);
    const Variant again = texts.get(text);
    EXPECT_EQ(first, Variant(text)) << text;
    EXPECT_EQ(again, Variant(text)) << text;
    EXPECT_EQ(again.type(), VariantType::String) << text;
  }
  EXPECT_EQ(texts.size(), 3u) << "the long text is not kept";
}

TEST(ServerTexts, StaysBoundedAndStartsOverForANewGeneration) {
  const ServerTexts texts;
  texts.keep_for(1);
  // Ten names more than the limit force the table to drop texts, and the size is checked after
  // each one. "Walker 3" is asked for again afterwards as one of the earliest names.
  for (std::size_t i = 0; i < ServerTexts::limit + 10; ++i) {
    const std::string name = "Walker " + std::to_string(i);
    ASSERT_EQ(texts.get(name), Variant(name)) << i;
    ASSERT_LE(texts.size(), ServerTexts::limit) << i;
  }
  EXPECT_EQ(texts.get("Walker 3"), Variant("Walker 3")) << "dropped texts are made again";
  // Naming the same generation again keeps the texts; only a different number empties the table.
  texts.keep_for(1);
  EXPECT_GT(texts.size(), 0u);
  texts.keep_for(2);
  EXPECT_EQ(texts.size(), 0u);
}

// Every item as a node that has shown all the others, in the other order, shows it: each
// kind's texts are its own.
TEST(ItemTexts, EachKindFromAWarmTableEqualsItsFreshDictionary) {
  const client_ext::ViewKeys warm;
  // Counts down from the last kind to 0; the test comes before the decrement, so the unsigned
  // index is safe to use in the body. The table is warmed with a count of 1 and read with 2 below,
  // so a reused count would show up as a difference.
  for (std::uint32_t i = ItemKind::count; i-- > 0;) {
    views::item_dict(warm, static_cast<ItemKind::Value>(i), 1);
  }
  for (std::uint32_t i = 0; i < ItemKind::count; ++i) {
    const auto kind = static_cast<ItemKind::Value>(i);
    const client_ext::ViewKeys fresh;
    EXPECT_EQ(engine::to_text(views::item_dict(warm, kind, 2)),
              engine::to_text(views::item_dict(fresh, kind, 2)))
        << i;
  }
}

TEST(QuestTexts, EachQuestFromAWarmTableEqualsItsFreshDictionary) {
  const auto warm = town_state();
  for (std::uint16_t n = shared::quests::count; n-- > 0;) views::quest_dict(warm, n);
  for (std::uint16_t n = 0; n < shared::quests::count; ++n) {
    // Each expected value comes from a new town_state(), whose texts no earlier quest has touched.
    // Comparing as text covers the whole dictionary at once.
    EXPECT_EQ(engine::to_text(views::quest_dict(warm, n)),
              engine::to_text(views::quest_dict(town_state(), n)))
        << n;
  }
}

shared::Snapshot two_players() {
  shared::Snapshot s{.tick = 100};
  s.players.emplace_back(1, client_ext::default_player_state());
  s.players.emplace_back(2, client_ext::default_player_state());
  return s;
}

// Writes the names to both the roster and the id-to-name table, since the views under test may
// read either; the two must agree.
void set_roster(client_ext::NetClientState& state, const std::string& mine,
                const std::string& theirs) {
  state.roster = {{.id = 1, .name = mine, .level = 1, .zone = 0},
                  {.id = 2, .name = theirs, .level = 1, .zone = 0}};
  state.names = {{1, mine}, {2, theirs}};
}

TEST(ServerTexts, ARenamedPlayerShowsTheNewNameAndEarlierAnswersKeepTheOld) {
  auto state = town_state();
  state.my_id = 1;
  auto later = two_players();
  later.tick = 104;
  // The same two players stand in both snapshots, so the views have a full window to draw them
  // from.
  set_window(state, two_players(), later, 0.5f);
  set_roster(state, "Me", "Ada");
  const auto others = views::other_players(state);
  const auto online = views::players_online(state);
  const auto me = views::local_player(state);
  EXPECT_EQ(text(at(dict(at(others, 2)), "name")), "Ada");
  EXPECT_EQ(text(at(dict_at(online, 1), "name")), "Ada");

  // The same zone and login: only the roster tells of the new names.
  set_roster(state, "Myself", "Adelaide");
  EXPECT_EQ(text(at(dict(at(views::other_players(state), 2)), "name")), "Adelaide");
  EXPECT_EQ(text(at(dict_at(views::players_online(state), 1), "name")), "Adelaide");
  EXPECT_EQ(text(at(dict_at(views::players_online(state), 0), "name")), "Myself");
  EXPECT_EQ(text(at(views::local_player(state), "name")), "Myself");

  // The answers taken before the renaming must not change with it: a script may still hold them.
  EXPECT_EQ(text(at(dict(at(others, 2)), "name")), "Ada");
  EXPECT_EQ(text(at(dict_at(online, 1), "name")), "Ada");
  EXPECT_EQ(text(at(me, "name")), "Me");
}

}  // namespace
}  // namespace views_test
