/*
 * Checks the byte format of the wire messages: exact hex in both directions, encoded sizes,
 * malformed input, round trips, channels and enumeration keys. Small helpers turn hex text into
 * bytes and back, and tables pair a value or a bad input with its expected outcome, so many tests
 * are a loop over rows. Type-erased functions let rows of different types share one table. Sample
 * builders feed the round-trip tests, which also demand a sample for every variant alternative.
 * Allocation limits are measured by an AllocationWatch that is created only after the input bytes
 * are ready.
 */
#include "shared/wire.hpp"

#include "testkit/allocation_watch.hpp"
#include "testkit/sample_world.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <set>
#include <string>

namespace shared::wire {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Spaces are removed before the digits are paired, so spacing carries no meaning and the output of
// zeros(), which begins with a space, can be appended freely. Only the space character is skipped
// this way. A lone last digit is ignored: "01 0" yields the single byte 01.
Bytes from_hex(std::string_view hex) {
  Bytes out;
  std::string digits;
  for (char c : hex) {
    if (c != ' ') digits += c;
  }
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// Writes uppercase pairs with one space between them and none at either end. Expected strings are
// compared with this text character by character, so they must keep the same case and spacing.
std::string to_hex(const Bytes& bytes) {
  std::string out;
  // Room for a space, two digits and the terminating null, the longest text that either format
  // produces for one byte.
  char digits[4];
  for (std::uint8_t b : bytes) {
    std::snprintf(digits, sizeof digits, out.empty() ? "%02X" : " %02X", b);
    out += digits;
  }
  return out;
}

// Each byte brings a space in front, so the result can follow other hex text directly. An
// expectation that starts with zeros must cut off that first space, as the "hp -1" row does with
// substr(1).
std::string zeros(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += " 00";
  return out;
}

// One worked example: a value, the bytes it encodes to, and whether those bytes decode back.
struct WorkedBytes {
  std::string label;
  std::string expected_hex;
  // The functions hide the type of the value, which lets plain integers, whole messages and single
  // records sit in one vector.
  std::function<Bytes()> encode_value;
  std::function<bool(const Bytes&)> decodes_back;
};

// T is deduced from the value and also selects the decoder, so the type written in a row matters.
// ServerMessage(server::Welcome{5}) is encoded as a variant and starts with its index 00, while
// ItemStack passed on its own has no index in front.
template <class T>
WorkedBytes worked(std::string label, T value, std::string hex) {
  // Both lambdas keep their own copy of the value, because the parameter is gone by the time a
  // test calls them.
  return {std::move(label), std::move(hex), [value] { return encode(value); },
          [value](const Bytes& bytes) {
            auto decoded = decode<T>(bytes);
            // A failed decode holds no value to dereference, so has_value() has to be tested
            // first.
            return decoded.has_value() && *decoded == value;
          }};
}

// Mixes field widths: dx = -1 takes the single byte FF and not the zigzag form, aim 300 becomes AC
// 02, and aim_dist 128 is the smallest number that needs two varint bytes, 80 01. The unset dash
// appears as 00 after attack. A change here also changes the "Inputs of one" row.
Input sample_input() {
  return {.seq = 1, .dx = -1, .dy = 0, .attack = true, .aim = 300, .aim_dist = 128, .ability = 2};
}

// Encodes to 25 bytes: 1 for the shape index, 4 for the radius, 8 left at zero, 8 for dir and 4
// for progress. The circle string in worked_examples() spells out the same bytes and must change
// together with this value.
Telegraph unit_circle() {
  return {.shape = shape::Circle{1.0f}, .dir = {1.0f, 0.0f}, .progress = 0.5f};
}

// The bag accounts for 33 encoded bytes: the count 1E, three bytes for the filled slot (01
// present, 01 kind, 03 amount) and one 00 for each of the 29 empty slots.
CharacterSheet new_character() {
  CharacterSheet sheet;
  sheet.bag.slots.resize(30);
  sheet.bag.slots[0] = ItemStack{ItemKind::RedPotion, 3};
  return sheet;
}

// Every field holds a value of its own, so that the bytes show the field order.
PlayerState distinct_player() {
  PlayerState p;
  p.pos = {1.0f, 2.0f};
  p.facing = Facing::UpRight;
  // Signed 16-bit numbers are zigzag coded before the varint step, so -2 is written as 03 and
  // max_hp 100 becomes 200, written as C8 01.
  p.hp = -2;
  p.max_hp = 100;
  p.level = 7;
  p.respawn = 8;
  p.pvp = true;
  p.swing = 9;
  p.dash = 10;
  p.dash_cd = 11;
  p.weapon = ItemKind::RuneBlade;
  // armor stays unset, which leaves a lone 00 between the weapon's 01 0C and the helm's 01 0D and
  // shows where an absent item sits.
  p.helm = ItemKind::KnightPlate;
  p.boots = ItemKind::DragonScale;
  p.cls = Class::Bard;
  p.girl = true;
  p.aim = 15;
  p.aim_dist = 16;
  p.cooldowns = {17, 18, 19, 20};
  p.asleep = 21;
  p.slowed = 22;
  p.big_abilities = 3;
  p.guard_pct = 24;
  p.guard = 25;
  // Zigzag doubles a positive number, so 13 is written as 1A (26), which fits between guard's 19
  // and shield_time's 1B. stone = 15 likewise becomes 1E (30). Using 26 and 30 here would break
  // the rising run of bytes that makes the order easy to read.
  p.shield = 13;
  p.shield_time = 27;
  p.courage = 28;
  p.rage = 29;
  p.stone = 15;
  p.stone_time = 31;
  p.potion_wait = 32;
  p.attack_speed = 33;
  p.cooldown_cut = 34;
  p.move_speed = 35;
  p.rage_speed = 36;
  p.recall = 37;
  p.moved = {0.5f, -1.0f};
  return p;
}

// Rows go from primitives through messages and records to events. Varints carry seven bits per
// byte, lowest bits first: 300 is 2 * 128 + 44, hence AC 02. Variants and enumerations are written
// as their index, so moving an alternative or enumerator changes the strings; ScholarsSlippers,
// for instance, is 130 and needs 82 01.
std::vector<WorkedBytes> worked_examples() {
  // This text has no leading space, so the "beam only" row supplies one after the presence byte
  // 01.
  const std::string circle = "00 00 00 80 3F" + zeros(8) + " 00 00 80 3F 00 00 00 00 00 00 00 3F";
  // telegraph stays absent and is written as 00, so the circle bytes at the end of that row can
  // only come from beam, the last field of a monster.
  MonsterView beam_only{.kind = MonsterKind::Wolf, .beam = unit_circle()};
  PlayerState wounded;
  // hp is the tenth byte of a player, after eight bytes of position and one of facing. The -1
  // therefore shows as 01 with 9 zero bytes before it and 44 after it, 54 in all.
  wounded.hp = -1;
  return {
      worked("u16 0", std::uint16_t{0}, "00"),
      worked("u16 127", std::uint16_t{127}, "7F"),
      worked("u16 128", std::uint16_t{128}, "80 01"),
      worked("u16 300", std::uint16_t{300}, "AC 02"),
      worked("u16 65535", std::uint16_t{65535}, "FF FF 03"),
      worked("u32 max", std::uint32_t{4294967295u}, "FF FF FF FF 0F"),
      worked("u32 gold limit", std::uint32_t{999999999}, "FF 93 EB DC 03"),
      worked("u64 2^63", std::uint64_t{1} << 63, "80 80 80 80 80 80 80 80 80 01"),
      worked("u64 max", std::numeric_limits<std::uint64_t>::max(), "FF FF FF FF FF FF FF FF FF 01"),
      worked("i16 -1", std::int16_t{-1}, "01"),
      worked("i16 1", std::int16_t{1}, "02"),
      worked("i16 -32768", std::int16_t{-32768}, "FF FF 03"),
      worked("f32 1.0", 1.0f, "00 00 80 3F"),
      worked("text abc", std::string("abc"), "03 61 62 63"),
      worked("optional absent", std::optional<ItemKind>(), "00"),
      worked("empty sequence", std::vector<std::uint64_t>(), "00"),
      worked("variant 3", ItemKind(ItemKind::SlimeJelly), "03"),
      worked("variant 130", ItemKind(ItemKind::ScholarsSlippers), "82 01"),

      worked("LeaveGroup", ClientMessage(client::LeaveGroup{}), "0C"),
      worked("ResetSkills", ClientMessage(client::ResetSkills{}), "13"),
      worked("Buy 130", ClientMessage(client::Buy{ItemKind::ScholarsSlippers}), "04 82 01"),
      worked("ChooseArrows none", ClientMessage(client::ChooseArrows{}), "15 00"),
      worked("ChooseArrows frost", ClientMessage(client::ChooseArrows{ItemKind::FrostArrows}),
             "15 01 5A"),
      worked("Chat group", ClientMessage(client::Chat{ChatChannel::Group, "", "abc"}),
             "16 01 00 03 61 62 63"),
      worked("Sell", ClientMessage(client::Sell{3, 300}), "05 03 AC 02"),
      worked("Inputs of one", ClientMessage(client::Inputs{{sample_input()}}),
             "00 01 01 FF 00 01 00 AC 02 80 01 02"),
      worked("OpenChest 200", ClientMessage(client::OpenChest{200}), "0D C8 01"),

      worked("Welcome 5", ServerMessage(server::Welcome{5}), "00 05"),
      worked("Rejected x", ServerMessage(server::Rejected{"x"}), "01 01 78"),
      worked("Group 1 2", ServerMessage(server::Group{{1, 2}}), "09 02 01 02"),
      worked("Group empty", ServerMessage(server::Group{}), "09 00"),
      worked("empty snapshot", ServerMessage(server::Snapshot{{.tick = 1}}), "03 01" + zeros(11)),
      worked("hp -1", wounded, zeros(9).substr(1) + " 01" + zeros(44)),

      worked("player field order", distinct_player(),
             "00 00 80 3F 00 00 00 40 05 03 C8 01 07 08 01 09 0A 0B 01 0C 00 01 0D 01 0E 06 01 0F "
             "10 11 12 13 14 15 16 03 18 19 1A 1B 1C 1D 1E 1F 20 21 22 23 24 25 "
             "00 00 00 3F 00 00 80 BF"),
      worked("monster field order",
             MonsterView{.id = 300,
                         .kind = MonsterKind::Yeti,
                         .pos = {1.0f, 2.0f},
                         .facing = Facing::Left,
                         .hp = 50,
                         .attacking = true,
                         .telegraph = {},
                         .dazed = true,
                         .slowed = true,
                         .shielded = true,
                         .fighters = 4},
             "AC 02 09 00 00 80 3F 00 00 00 40 02 64 01 00 01 00 01 00 01 04 00"),
      worked("circle telegraph", unit_circle(), circle),
      worked("fan", AttackShape(shape::Fan{1.0f, 2.0f, 3, 4.0f}),
             "04 00 00 80 3F 00 00 00 40 03 00 00 80 40"),
      worked("beam only", beam_only, "00 01" + zeros(9) + " 00 00" + zeros(7) + " 01 " + circle),
      worked("troll countdown", BossCountdown{MonsterKind::Troll, {}, 90}, "03" + zeros(8) + " 5A"),

      worked("Defeated", GameEvent(event::Defeated{target::Monster{7}}), "01 01 07" + zeros(8)),
      worked("Damaged", GameEvent(event::Damaged{target::Player{5}, 12}), "00 00 05 18" + zeros(8)),
      worked("Exploded", GameEvent(event::Exploded{{1.0f, 0.0f}, 2.0f}),
             "0E 00 00 80 3F 00 00 00 00 00 00 00 40"),
      worked("Shield up", GameEvent(event::Shield{.up = true}), "0B 00 00" + zeros(8) + " 01"),
      worked("Shield broken", GameEvent(event::Shield{}), "0B 00 00" + zeros(8) + " 00"),
      worked("GainedXp 300", GameEvent(event::GainedXp{.amount = 300}),
             "04 00 00 AC 02" + zeros(8)),

      worked("new character", ServerMessage(server::Character{new_character()}),
             "05 01 00 00 1E 01 01 03" + zeros(29) + zeros(6) + zeros(2) + zeros(5)),
      worked("sold slippers", ItemStack{ItemKind::ScholarsSlippers, 2}, "82 01 02"),
  };
}

TEST(WireEncoding, WorkedExamplesEncodeAndDecodeBack) {
  for (const auto& example : worked_examples()) {
    SCOPED_TRACE(example.label);
    EXPECT_EQ(to_hex(example.encode_value()), example.expected_hex);
    // Decoding starts from the expected hex and not from the encoder's output, so a mistake made
    // the same way in both directions still fails.
    EXPECT_TRUE(example.decodes_back(from_hex(example.expected_hex)));
  }
}

// The 33 bytes of the bag plus 16 single bytes for the remaining fields. The "new character" row
// is one byte longer because the message index 05 comes first.
TEST(WireEncoding, NewCharacterSheetTakes49Bytes) {
  EXPECT_EQ(encode(new_character()).size(), 49u);
}

// ThickSkin has index 0 and the rank is 3, so the element reads 00 03. With the two swapped it
// would read 03 00.
TEST(WireEncoding, SkillElementIsSkillThenRank) {
  CharacterSheet sheet;
  sheet.skills = {{Skill::ThickSkin, 3}};
  const auto bytes = to_hex(encode(sheet));
  EXPECT_NE(bytes.find("00 01 00 03 00"), std::string::npos) << bytes;  // class, count, element
}

// Sizes the wire forms must span from their smallest to their largest values.
TEST(WireEncoding, RecordSizesSpanTheirRanges) {
  const Telegraph smallest_shape{};
  // A fan takes 14 bytes where a circle takes 5, and that difference of 9 is the whole step from
  // 25 to 34.
  const Telegraph largest_shape{.shape = shape::Fan{}};
  // Twenty varint fields grow from one byte to three and four equipment slots from one to three,
  // so the record gains 48 bytes: 54 + 48 = 102. Fields of fixed width, such as level and swing,
  // are left alone because their value does not affect the size.
  PlayerState largest_player;
  // Zigzag maps -32768 to 65535, which needs three bytes, the most a 16-bit number can take.
  largest_player.hp = largest_player.max_hp = -32768;
  largest_player.respawn = 65535;
  // RenewalAmulet is the last item kind, index 157, and takes two bytes. With the presence byte in
  // front, a filled slot costs three bytes and an empty one costs one.
  largest_player.weapon = largest_player.armor = largest_player.helm = largest_player.boots =
      ItemKind::RenewalAmulet;
  largest_player.aim = largest_player.aim_dist = largest_player.asleep = largest_player.slowed =
      largest_player.guard = largest_player.shield_time = largest_player.courage =
          largest_player.rage = largest_player.stone_time = largest_player.potion_wait =
              largest_player.recall = 65535;
  largest_player.shield = largest_player.stone = -32768;
  largest_player.cooldowns = {65535, 65535, 65535, 65535};
  // seq grows from one byte to five and the two aim fields from one to three each, which gives 8 +
  // 4 + 2 + 2 = 16.
  const Input largest_input{.seq = 4294967295u, .aim = 65535, .aim_dist = 65535};
  const GameEvent smallest_defeated = event::Defeated{target::Monster{}};
  // A 64-bit id with all bits set takes ten varint bytes against one for id 0, which explains 20
  // against 11.
  const GameEvent largest_defeated = event::Defeated{target::Player{~std::uint64_t{0}}};

  struct Size {
    const char* label;
    std::size_t actual;
    std::size_t expected;
  };
  // The monster rows leave both optional shapes absent. Their step from 21 to 27 comes from the
  // id, four bytes more, and hp, two bytes more.
  const Size sizes[] = {
      {"smallest telegraph", encode(smallest_shape).size(), 25},
      {"largest telegraph", encode(largest_shape).size(), 34},
      {"smallest player", encode(PlayerState{}).size(), 54},
      {"largest player", encode(largest_player).size(), 102},
      {"smallest input", encode(Input{}).size(), 8},
      {"largest input", encode(largest_input).size(), 16},
      {"smallest monster", encode(MonsterView{}).size(), 21},
      {"largest monster", encode(MonsterView{.id = 4294967295u, .hp = -32768}).size(), 27},
      {"smallest shot", encode(ShotView{}).size(), 18},
      {"smallest ground item", encode(GroundItemView{}).size(), 11},
      {"largest ground item",
       encode(GroundItemView{4294967295u, ItemKind::RenewalAmulet, 65535}).size(), 18},
      {"smallest chest", encode(ChestView{}).size(), 10},
      {"smallest countdown", encode(BossCountdown{}).size(), 10},
      {"smallest defeated", encode(smallest_defeated).size(), 11},
      {"largest defeated", encode(largest_defeated).size(), 20},
  };
  for (const auto& size : sizes) EXPECT_EQ(size.actual, size.expected) << size.label;
}

// The decoder accepts padded varints as long as the number still fits its type, and it stops after
// the last field without looking at what follows. The encoder, by contrast, writes the shortest
// form.
TEST(WireDecoding, AcceptsNonMinimalVarintsAndIgnoresTrailingBytes) {
  EXPECT_EQ(decode<std::uint16_t>(from_hex("80 00")), 0);
  // The 7F bits come from the first byte, and the four bytes after it add only zeros.
  EXPECT_EQ(decode<std::uint32_t>(from_hex("FF 80 80 80 00")), 127u);
  EXPECT_EQ(decode<ServerMessage>(from_hex("00 05 FF FF")), ServerMessage(server::Welcome{5}));
  EXPECT_EQ(decode<ItemStack>(from_hex("81 80 80 80 00 05")), (ItemStack{ItemKind::RedPotion, 5}));
  // The same bytes as above without the final 05. The padded kind uses up all five, so the input
  // ends where the amount should begin.
  EXPECT_EQ(decode<ItemStack>(from_hex("81 80 80 80 00")).error(), DecodeError::InputEnded);
  // A bag with no slots decodes as well; the 30 slots of a new character are not a rule of the
  // format.
  EXPECT_EQ(decode<CharacterSheet>(from_hex("01 00 00 00" + zeros(13)))->bag.slots.size(), 0u);
}

struct Failure {
  const char* label;
  std::string hex;
  // Empty when the bytes decode without error, so a row whose input is wrongly accepted fails the
  // comparison with its expected error.
  std::function<std::optional<DecodeError>(const Bytes&)> decode_as;
  DecodeError expected;
};

// Hides T behind one function type so that a single table can cover every decoder. The lambda
// captures nothing, and the decoded value itself is dropped.
template <class T>
std::function<std::optional<DecodeError>(const Bytes&)> as() {
  return [](const Bytes& bytes) -> std::optional<DecodeError> {
    auto decoded = decode<T>(bytes);
    if (decoded) return std::nullopt;
    return decoded.error();
  };
}

TEST(WireDecoding, ReportsEachFailureKind) {
  // The varint rows sit just past each type's limit: a third byte of 04 would make a u16 reach
  // 65536, while 03 still fits. Rows for variants and enumerations use the first index beyond the
  // last valid one, so adding an alternative or enumerator means raising that number. In longer
  // rows the leading bytes must be valid, since decoding stops at the first failure; "chest state
  // 3" passes through a snapshot with one chest before reaching its bad byte.
  const Failure failures[] = {
      {"empty message", "", as<ServerMessage>(), DecodeError::InputEnded},
      {"varint cut short", "FF", as<std::uint16_t>(), DecodeError::InputEnded},
      {"f32 cut short", "00 00 80", as<float>(), DecodeError::InputEnded},
      {"text longer than the input", "03 61 62", as<std::string>(), DecodeError::InputEnded},
      {"u16 third byte 04", "FF FF 04", as<std::uint16_t>(), DecodeError::BadVarint},
      {"u32 fifth byte 10", "FF FF FF FF 10", as<std::uint32_t>(), DecodeError::BadVarint},
      {"u64 tenth byte 02", "FF FF FF FF FF FF FF FF FF 02", as<std::uint64_t>(),
       DecodeError::BadVarint},
      {"u64 of eleven bytes", "FF FF FF FF FF FF FF FF FF 81 01", as<std::uint64_t>(),
       DecodeError::BadVarint},
      {"i16 third byte 04", "FF FF 04", as<std::int16_t>(), DecodeError::BadVarint},
      {"bool 02", "02", as<bool>(), DecodeError::BadBool},
      {"shield flag 02", "04 00 01 0B 00 00" + zeros(8) + " 02", as<ServerMessage>(),
       DecodeError::BadBool},
      {"text with FF", "01 FF", as<std::string>(), DecodeError::BadUtf8},
      {"text with overlong form", "02 C0 80", as<std::string>(), DecodeError::BadUtf8},
      {"text with surrogate", "03 ED A0 80", as<std::string>(), DecodeError::BadUtf8},
      {"text beyond U+10FFFF", "04 F4 90 80 80", as<std::string>(), DecodeError::BadUtf8},
      {"text with cut sequence", "02 61 E2", as<std::string>(), DecodeError::BadUtf8},
      {"option tag 02", "02", as<std::optional<ItemKind>>(), DecodeError::BadOptionTag},
      {"death pile tag 02", "03 01 00 00" + zeros(8) + " 02", as<ServerMessage>(),
       DecodeError::BadOptionTag},
      {"server message 10", "0A", as<ServerMessage>(), DecodeError::InvalidValue},
      {"client message 25", "19", as<ClientMessage>(), DecodeError::InvalidValue},
      {"item kind 158", "9E 01", as<ItemKind>(), DecodeError::InvalidValue},
      {"skill 96", "60", as<Skill>(), DecodeError::InvalidValue},
      {"class 7", "07", as<Class>(), DecodeError::InvalidValue},
      {"monster kind 13", "0D", as<MonsterKind>(), DecodeError::InvalidValue},
      {"ability 24", "18", as<Ability>(), DecodeError::InvalidValue},
      {"equip slot 6", "06", as<EquipSlot>(), DecodeError::InvalidValue},
      {"chat channel 3", "07 03 00 00 00", as<ServerMessage>(), DecodeError::InvalidValue},
      {"facing 8", "08", as<Facing>(), DecodeError::InvalidValue},
      {"shot kind 9", "09", as<ShotKind>(), DecodeError::InvalidValue},
      {"chest state 3", "03 01 00 00 00 00 00 00 01 00" + zeros(8) + " 03", as<ServerMessage>(),
       DecodeError::InvalidValue},
      {"attack shape 6", "06", as<AttackShape>(), DecodeError::InvalidValue},
      {"game event 16", "10", as<GameEvent>(), DecodeError::InvalidValue},
      {"target 2", "02 00", as<Target>(), DecodeError::InvalidValue},
      {"huge enumeration index", "FF FF FF FF 0F", as<ItemKind>(), DecodeError::InvalidValue},
      {"sequence cut short", "09 02 01", as<ServerMessage>(), DecodeError::InputEnded},
      {"first failure wins over a later end", "00 00 00 02", as<Input>(), DecodeError::BadBool},
  };
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.label);
    // Comparing an optional with a plain error is false when the optional is empty, so no separate
    // check for success is needed.
    EXPECT_EQ(failure.decode_as(from_hex(failure.hex)), failure.expected);
  }
}

TEST(WireDecoding, FailureTextsAreTheProtocolOnes) {
  // The wording is compared in full, so a change to any of these texts is a change that this test
  // must follow.
  const std::pair<DecodeError, std::string_view> texts[] = {
      {DecodeError::InputEnded, "input ended"},
      {DecodeError::BadVarint, "bad varint"},
      {DecodeError::BadBool, "bad bool"},
      {DecodeError::BadUtf8, "bad UTF-8"},
      {DecodeError::BadOptionTag, "bad option tag"},
      {DecodeError::InvalidValue, "invalid value"},
  };
  for (const auto& [error, text] : texts) EXPECT_EQ(error.text(), text);
}

// A count read from the input must not decide the size of an allocation by itself. C0 84 3D stands
// for 64 + 4 * 128 + 61 * 16384 = 1000000, but only three bytes follow it.
TEST(WireDecoding, HostileCountReservesNothingLarge) {
  const Bytes hostile = from_hex("09 C0 84 3D 01 02 03");  // Group claiming a million ids
  std::size_t largest = 0;
  // Declared outside the block so that the result outlives the watch and can be examined after
  // measuring has ended.
  std::expected<ServerMessage, DecodeError> decoded;
  {
    AllocationWatch watch;
    decoded = decode<ServerMessage>(hostile);
    largest = watch.largest();
  }
  ASSERT_FALSE(decoded.has_value());
  EXPECT_EQ(decoded.error(), DecodeError::InputEnded);
  EXPECT_LT(largest, 1024u);
}

// Decoding over a value that held another message must give what a fresh decode gives: no list
// element, optional field or variant alternative of the old value may show through.
TEST(WireDecoding, DecodingIntoAnOldValueGivesWhatAFreshDecodeGives) {
  // This snapshot comes from the test kit and not from the busy_snapshot() further down. The steps
  // below need it to hold at least one player and one monster with a telegraph.
  const auto busy = testkit::busy_snapshot();
  ASSERT_TRUE(busy.death_pile.has_value());
  // Has shorter lists than busy and no death pile, so list elements or an optional left behind by
  // an earlier decode would make the comparison fail.
  Snapshot sparse;
  sparse.tick = 9;
  sparse.players.push_back(busy.players.back());
  auto monster = *std::find_if(busy.monsters.begin(), busy.monsters.end(),
                               [](const MonsterView& m) { return m.telegraph.has_value(); });
  // The same monster without its telegraph, so decoding over a busy snapshot has to clear an
  // optional inside a list element too.
  monster.telegraph.reset();
  sparse.monsters.push_back(monster);
  const ServerMessage messages[] = {
      ServerMessage(server::Snapshot{busy}), ServerMessage(server::Snapshot{sparse}),
      ServerMessage(server::Welcome{5}), ServerMessage(server::Notice{"hi"}),
      ServerMessage(server::Snapshot{busy})};
  // All 25 ordered pairs are tried, including a message over itself. Pairs of two snapshots reuse
  // the same alternative, and the others force the variant to switch.
  for (const auto& before : messages) {
    for (const auto& after : messages) {
      ServerMessage value = before;
      ASSERT_TRUE(decode_into(encode(after), value));
      EXPECT_EQ(value, after);
    }
  }
}

// The target already holds an equal message, so its lists have room for everything that is
// decoded. This works only if decode_into() reuses that storage and does not build a fresh value.
TEST(WireDecoding, DecodingIntoAValueWithRoomAllocatesNothing) {
  const auto busy = ServerMessage(server::Snapshot{testkit::busy_snapshot()});
  const auto bytes = encode(busy);
  ServerMessage value = busy;
  // Created after the encoding and the copy, whose own allocations would otherwise be counted.
  AllocationWatch watch;
  ASSERT_TRUE(decode_into(bytes, value));
  EXPECT_EQ(watch.count(), 0u);
}

// The counterpart of the hostile count test: here the million ids are really present, so the list
// must grow past the cap and still arrive complete.
TEST(WireDecoding, CountTheInputCanHoldIsReservedUpToTheCap) {
  Bytes group = from_hex("09 C0 84 3D");
  // One byte per id, since 07 is a full varint, which makes the input exactly as long as the count
  // claims.
  group.resize(group.size() + 1000000, 0x07);
  std::size_t largest = 0;
  std::expected<ServerMessage, DecodeError> decoded;
  {
    AllocationWatch watch;
    decoded = decode<ServerMessage>(group);
    largest = watch.largest();
  }
  ASSERT_TRUE(decoded.has_value());
  const auto& members = std::get<server::Group>(*decoded).members;
  EXPECT_EQ(members.size(), 1000000u);
  EXPECT_EQ(members.back(), 7u);
  EXPECT_GE(largest, std::size_t{1} << 20);  // the capped reservation grew
}

// Puts at least one element in each list and fills the death pile, so a round trip passes through
// the code for every kind of snapshot element.
Snapshot busy_snapshot() {
  Snapshot s{.tick = 123456, .zone = 5, .ack = 99};
  PlayerState player;
  player.pos = {10.5f, -3.25f};
  player.facing = Facing::UpLeft;
  player.hp = -4;
  player.max_hp = 300;
  player.weapon = ItemKind::GlacierBlade;
  player.cls = Class::Bard;
  // Steps through varint widths of one, two, two and three bytes.
  player.cooldowns = {1, 200, 3000, 65535};
  player.moved = {0.5f, 0.25f};
  // The second player pairs the largest id, ten bytes long, with a record of defaults.
  s.players = {{1, player}, {~std::uint64_t{0}, PlayerState{}}};
  s.monsters = {MonsterView{.id = 70000,
                            .kind = MonsterKind::FrostGiant,
                            .telegraph = unit_circle(),
                            .furious = true,
                            .fighters = 3}};
  s.ground_items = {{9, ItemKind::Coins, 65535, {1, 2}}};
  s.boss_countdowns = {{MonsterKind::BoneDragon, {5, 6}, 900}};
  s.chests = {{200, {7, 8}, ChestState::NotForYou}};
  s.shots = {{1, ShotKind::IceShard, {1, 1}, {0, -1}}};
  s.spikes = {{{3, 4}, true}, {{5, 6}, false}};
  s.blasts = {Telegraph{.shape = shape::Sweep{120, 8, 1}, .progress = 0.75f}};
  s.death_pile = std::pair<std::uint8_t, Vec2>{2, {64, 96}};
  return s;
}

// Needs at least one entry for each ClientMessage alternative, or expect_round_trips() fails on
// its count. The Chat entry holds characters of two and three bytes, because text lengths are
// counted in bytes: its last string has 13 characters and a length of 17.
std::vector<ClientMessage> client_samples() {
  return {
      client::Inputs{{sample_input(), Input{.seq = 2, .dy = 1, .dash = true}}},
      client::UseItem{29},
      client::DropItem{4},
      client::Unequip{EquipSlot::Necklace},
      client::Buy{ItemKind::GreatPotion},
      client::Sell{7, 20},
      client::SetLook{true},
      client::MoveItem{1, 28},
      client::SetPvp{true},
      client::SetTalking{true},
      client::InviteToGroup{1ull << 40},
      client::AnswerInvite{true},
      client::LeaveGroup{},
      client::OpenChest{4000000000u},
      client::AcceptQuest{12},
      client::HandInQuest{300},
      client::AbandonQuest{65535},
      client::ChooseClass{Class::Cleric},
      client::LearnSkill{Skill::RestfulLullaby},
      client::ResetSkills{},
      client::Craft{ItemKind::RenewalAmulet},
      client::ChooseArrows{ItemKind::FireArrows},
      client::Chat{ChatChannel::Whisper, "Ødegård", "héllo wörld ✓"},
      client::BuyBack{3},
      client::Recall{true},
  };
}

std::vector<ServerMessage> server_samples() {
  // Starts from the new character to keep its 30-slot bag, then fills the lists and optional items
  // that a fresh sheet leaves empty.
  CharacterSheet sheet = new_character();
  sheet.level = 31;
  sheet.gold = 999999999;
  sheet.weapon = ItemKind::DragonboneLute;
  sheet.necklace = ItemKind::WardingAmulet;
  sheet.quests = {{3, 2}, {17, 0}};
  sheet.finished_quests = {1, 2, 300};
  sheet.cls = Class::Bard;
  sheet.skills = {{Skill::Anthem, 2}, {Skill::Harmony, 5}};
  sheet.girl = true;
  sheet.beaten_bosses = {MonsterKind::Troll, MonsterKind::FrostGiant};
  sheet.sold = {{ItemKind::ScholarsSlippers, 2}};
  return {
      server::Welcome{1ull << 50},
      server::Rejected{"That name is taken."},
      server::Roster{{{1, "Ann", 5, Class::Wizard, 2}, {2, "Bo", 30, Class::Adventurer, 0}}},
      server::Snapshot{busy_snapshot()},
      server::Events{77,
                     {event::Damaged{target::Monster{3}, -12, {1, 2}},
                      event::PickedUp{target::Player{2}, ItemKind::FrostShard, 300, {}},
                      event::UsedAbility{target::Player{2}, Ability::Crescendo, {}, 40},
                      event::Exploded{{1, 0}, 2}, event::Shield{target::Player{2}, {}, true},
                      event::BossDefeated{target::Monster{1}, MonsterKind::BoneDragon, {}},
                      event::LevelUp{target::Player{2}, 12, {}}}},
      server::Character{sheet},
      server::Notice{"You found a chest."},
      server::Chat{ChatChannel::Group, "Ann", "", "hi all"},
      server::GroupInvite{"Bo"},
      server::Group{{1, 2, 3}},
  };
}

// Works for any std::variant that can be encoded and compared. It gathers the index of each
// sample, so besides the round trips it proves that the list leaves out no alternative. When a
// variant gains one, its samples must gain an entry too.
template <class Message>
void expect_round_trips(const std::vector<Message>& samples) {
  std::set<std::size_t> variants;
  for (const auto& message : samples) {
    SCOPED_TRACE(message.index());
    variants.insert(message.index());
    const Bytes bytes = encode(message);
    EXPECT_EQ(decode<Message>(bytes), message);
    EXPECT_EQ(bytes.capacity(), bytes.size());  // sized in one allocation
  }
  // Repeated alternatives count once in the set, so extra samples do no harm but cannot hide a
  // missing one.
  EXPECT_EQ(variants.size(), std::variant_size_v<Message>);
}

TEST(WireMessages, EveryClientMessageRoundTrips) { expect_round_trips(client_samples()); }

TEST(WireMessages, EveryServerMessageRoundTrips) { expect_round_trips(server_samples()); }

TEST(WireMessages, EveryGameEventAndShapeRoundTrips) {
  // Shared by the events that carry a target; Exploded is the one without it and starts with its
  // position.
  const Target who = target::Player{9};
  const std::vector<GameEvent> events = {
      event::Damaged{who, 1, {}},
      event::Defeated{who, {}},
      event::Dodged{who, {}},
      event::Evaded{who, {}},
      event::GainedXp{who, 5, {}},
      event::LevelUp{who, 2, {}},
      event::PickedUp{who, {}, 1, {}},
      event::Healed{who, -3, {}},
      event::BossDefeated{who, {}, {}},
      event::ChestOpened{who, {}},
      event::UsedAbility{who, {}, {}, 1},
      event::Shield{who, {}, true},
      event::Blocked{who, {}},
      event::Regrew{who, {}},
      event::Exploded{{}, 3},
      event::Teleported{who, {3, 4}},
  };
  expect_round_trips(events);
  const std::vector<AttackShape> shapes = {
      shape::Circle{1},    shape::Line{2, 3},        shape::Cone{4, 0.5f},
      shape::Ring{40, 80}, shape::Fan{5, 6, 255, 7}, shape::Sweep{8, 9, 10},
  };
  expect_round_trips(shapes);
}

// Inputs and snapshots go over the unreliable channel, while the other two messages tried here
// need the reliable ordered one.
TEST(WireMessages, ChannelsFollowTheMessageKind) {
  EXPECT_EQ(channel_for(ClientMessage(client::Inputs{})), unreliable_channel);
  EXPECT_EQ(channel_for(ClientMessage(client::Recall{})), reliable_ordered_channel);
  EXPECT_EQ(channel_for(ServerMessage(server::Snapshot{})), unreliable_channel);
  EXPECT_EQ(channel_for(ServerMessage(server::Welcome{})), reliable_ordered_channel);
}

// The name usually follows from the event type alone, but Shield has two names, chosen by its up
// flag.
TEST(WireMessages, EventKindNamesSplitShields) {
  EXPECT_EQ(kind_name(event::GainedXp{}), "xp");
  EXPECT_EQ(kind_name(event::Shield{.up = true}), "shield_up");
  EXPECT_EQ(kind_name(event::Shield{.up = false}), "shield_broken");
  EXPECT_EQ(kind_name(event::Teleported{}), "teleported");
}

// Walks the indices from 0 to count - 1, which requires the enumerators to be numbered without
// gaps. The first and last keys are fixed so that both ends of the numbering are checked as well.
template <class Kind>
void expect_keys_round_trip(std::string_view first, std::string_view last) {
  // The set stores views that outlive each kind, so key() has to return text that does not live
  // inside the object.
  std::set<std::string_view> keys;
  for (std::uint32_t i = 0; i < Kind::count; ++i) {
    const Kind kind(static_cast<typename Kind::Value>(i));
    keys.insert(kind.key());
    EXPECT_EQ(Kind::from_key(kind.key()), kind) << kind.key();
  }
  // A key used twice would be stored once and leave the set smaller than count.
  EXPECT_EQ(keys.size(), Kind::count);
  EXPECT_EQ(Kind(static_cast<typename Kind::Value>(0)).key(), first);
  EXPECT_EQ(Kind(static_cast<typename Kind::Value>(Kind::count - 1)).key(), last);
  EXPECT_EQ(Kind::from_key(""), std::nullopt);
}

TEST(WireEnumerations, KeysAreUniqueAndFindTheirVariant) {
  expect_keys_round_trip<ItemKind>("coins", "renewal_amulet");
  expect_keys_round_trip<Skill>("thick_skin", "restful_lullaby");
  expect_keys_round_trip<EquipSlot>("weapon", "necklace");
  expect_keys_round_trip<ChatChannel>("everyone", "whisper");
  EXPECT_EQ(ItemKind(ItemKind::ScholarsSlippers).key(), "scholars_slippers");
  // Lookup is exact about letter case, and an unknown key gives an empty optional.
  EXPECT_EQ(ItemKind::from_key("Red_Potion"), std::nullopt);
  EXPECT_EQ(Skill(Skill::Crescendo).key(), "crescendo");
  EXPECT_EQ(ShotKind(ShotKind::IceShard).key(), "ice_shard");
  EXPECT_EQ(ChestState(ChestState::NotForYou).key(), "not_for_you");
}

// Class is tested apart from the other enumerations because its from_key() returns a Class for
// unknown text as well, where theirs return an empty optional.
TEST(WireEnumerations, ClassKeysFallBackToAdventurer) {
  EXPECT_EQ(Class::from_key("guardian"), Class::Guardian);
  EXPECT_EQ(Class::from_key("bard"), Class::Bard);
  // The capital letter is enough to miss "guardian", so the result is the fallback.
  EXPECT_EQ(Class::from_key("Guardian"), Class::Adventurer);
  EXPECT_EQ(Class::from_key(""), Class::Adventurer);
  EXPECT_EQ(Class(Class::Adventurer).key(), "");
  EXPECT_EQ(Ability(Ability::SongOfCourage).name(), "Song of Courage");
  // Gives the bare enumerator name, while name() above gives the wording with spaces.
  EXPECT_EQ(variant_name(Ability::SongOfCourage), "SongOfCourage");
}

}  // namespace
}  // namespace shared::wire
