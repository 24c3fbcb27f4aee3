/*
 * Carries a player's requests to the server and the server's view of the world back, as two
 * variants whose alternatives are small plain structs. A sender fills a `ClientMessage` or
 * `ServerMessage`, asks `channel_for` which channel it travels on and turns it into bytes with
 * `encode`; the receiver gets the value back from `decode`, or from `decode_into` when it wants to
 * reuse storage, or else a `DecodeError`. Code that walks a record calls `fields` with a visitor
 * and the record, and a concept on the record's type picks the list. Lists, optionals, pairs and
 * variants have no field list of their own, so a visitor recognises them with the `Is...` traits.
 * Adding a message means a struct, an entry in its variant and a field list that accepts it.
 */
#pragma once

// Every type that crosses the wire, and the compact encoding both ends apply to them. A record's
// fields are listed once, in a `fields` function below; the encoder, the decoder and the text
// form of the tools all walk that one list, so they cannot disagree about an order.

#include <array>
#include <concepts>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "shared/abilities.hpp"
#include "shared/character.hpp"
#include "shared/classes.hpp"
#include "shared/combat.hpp"
#include "shared/items.hpp"
#include "shared/movement.hpp"
#include "shared/skills.hpp"
#include "shared/types.hpp"

namespace shared {

// Who a chat line is for. The class wraps a plain enum so that it can have member functions and
// still be used like the enum, in a switch for example.
class ChatChannel {
 public:
  enum Value : std::uint8_t { Everyone, Group, Whisper };
  // Written by hand: the enumerators run from 0 to 2, so this is one past the last. A new
  // enumerator needs this raised with it.
  static constexpr std::uint32_t count = 3;

  constexpr ChatChannel() = default;
  constexpr ChatChannel(Value v) : value_(v) {}
  // The class declares no comparison of its own. The defaulted `==` of the records that hold one
  // relies on this conversion and compares the enum values.
  constexpr operator Value() const { return value_; }

  // The result is optional because a text need not be the key of a channel, so test it before use.
  static std::optional<ChatChannel> from_key(std::string_view key);

  std::string_view key() const;

 private:
  Value value_ = Everyone;
};

// The kind of a shot, built like `ChatChannel` but with no `from_key`: a kind can be turned into
// text here, not read back from it.
class ShotKind {
 public:
  enum Value : std::uint8_t { Arrow, Magic, Holy, Fire, Note, Dart, Spear, Spirit, IceShard };
  // Arrow is 0 and IceShard is 8, which makes nine values.
  static constexpr std::uint32_t count = 9;

  constexpr ShotKind() = default;
  constexpr ShotKind(Value v) : value_(v) {}
  constexpr operator Value() const { return value_; }

  std::string_view key() const;

 private:
  Value value_ = Arrow;
};

// A chest as the receiving player sees it.
class ChestState {
 public:
  // The state is relative to one player, so the same chest can be `ForYou` in one player's
  // snapshot and `NotForYou` in another's.
  enum Value : std::uint8_t { ForYou, Opened, NotForYou };
  static constexpr std::uint32_t count = 3;

  constexpr ChestState() = default;
  constexpr ChestState(Value v) : value_(v) {}
  constexpr operator Value() const { return value_; }

  std::string_view key() const;

 private:
  Value value_ = ForYou;
};

// One online player. The players in a `Snapshot` come as an id and a `PlayerState` whose field
// list has no name, so the name to show for an id is found here.
struct RosterEntry {
  std::uint64_t id = 0;
  std::string name{};
  std::uint8_t level = 0;
  Class cls{};
  std::uint8_t zone = 0;

  friend bool operator==(const RosterEntry&, const RosterEntry&) = default;
};

// A monster as a snapshot shows it: a complete record, not a change against the last one.
struct MonsterView {
  std::uint32_t id = 0;  // unique in the zone
  MonsterKind kind{};
  Vec2 pos{};
  Facing facing{};
  std::int16_t hp = 0;
  bool attacking = false;
  std::optional<Telegraph> telegraph{};  // the attack being wound up
  bool dazed = false;
  bool asleep = false;
  bool slowed = false;
  bool furious = false;
  bool shielded = false;
  std::uint8_t fighters = 0;
  // Separate from `telegraph`, so a monster can have both at once, either one, or neither.
  std::optional<Telegraph> beam{};

  // Compares member by member, the floats in `pos` exactly. Two views whose positions differ by a
  // rounding step are unequal, and a NaN coordinate makes a view unequal even to its own copy.
  friend bool operator==(const MonsterView&, const MonsterView&) = default;
};

// A shot in flight, given by place and direction; neither its speed nor who fired it is part of
// the record.
struct ShotView {
  std::uint32_t id = 0;
  ShotKind kind{};
  Vec2 pos{};
  Vec2 dir{};

  friend bool operator==(const ShotView&, const ShotView&) = default;
};

// A stack lying on the ground: `count` items of one kind under a single id.
struct GroundItemView {
  std::uint32_t id = 0;
  ItemKind kind{};
  std::uint16_t count = 0;
  Vec2 pos{};

  friend bool operator==(const GroundItemView&, const GroundItemView&) = default;
};

struct ChestView {
  std::uint32_t id = 0;  // the id an open request names
  Vec2 pos{};
  ChestState state{};

  friend bool operator==(const ChestView&, const ChestView&) = default;
};

// A beaten boss waiting to return.
struct BossCountdown {
  MonsterKind kind{};
  Vec2 pos{};  // where the boss will appear
  // Sixteen bits hold at most 65535 ticks. A longer wait would wrap when stored: 70000 would
  // become 70000 - 65536 = 4464.
  std::uint16_t ticks_left = 0;

  friend bool operator==(const BossCountdown&, const BossCountdown&) = default;
};

// One server tick of the receiving player's zone.
struct Snapshot {
  std::uint32_t tick = 0;
  std::uint8_t zone = 0;
  // Matches `Input::seq`. A client that keeps its sent inputs can drop those up to and including
  // this number and still hold the ones the server has not applied.
  std::uint32_t ack = 0;  // newest input sequence number the server has applied
  // The id is paired with the state because `PlayerState` lists no id. It is the same number that
  // `Welcome`, the roster and `target::Player` use.
  std::vector<std::pair<std::uint64_t, PlayerState>> players{};  // (player id, state)
  std::vector<MonsterView> monsters{};
  std::vector<GroundItemView> ground_items{};
  std::vector<BossCountdown> boss_countdowns{};
  std::vector<ChestView> chests{};
  std::vector<ShotView> shots{};
  std::vector<std::pair<Vec2, bool>> spikes{};                // (position, raised)
  std::vector<Telegraph> blasts{};                            // warnings not tied to a monster
  // Has a zone of its own, apart from `zone` above, so the pile can lie in a zone other than the
  // one this snapshot describes. Absent when there is no pile to show.
  std::optional<std::pair<std::uint8_t, Vec2>> death_pile{};  // (zone, position)

  // Lists compare element by element in order, so two snapshots with the same monsters in a
  // different order are unequal.
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

// Whom a game event concerns.
namespace target {

// A player as the subject of an event. Being a type of its own keeps player 7 and monster 7 apart,
// although both are just a number.
struct Player {
  // Static, so it takes no room in the object and no part in the comparison. The field list below
  // leaves it out as well.
  static constexpr std::string_view name = "Player";
  std::uint64_t id = 0;
  friend bool operator==(const Player&, const Player&) = default;
};

struct Monster {
  static constexpr std::string_view name = "Monster";
  // Unique within a zone, as in `MonsterView`, so it has a meaning only together with the zone the
  // event came from.
  std::uint32_t id = 0;
  friend bool operator==(const Monster&, const Monster&) = default;
};

}  // namespace target

using Target = std::variant<target::Player, target::Monster>;

// Things that happen in the zone; `pos` is where.
namespace event {

// A loss of health. `target` starts out as player 0, the first alternative of `Target`, so whoever
// builds the event must set it.
struct Damaged {
  static constexpr std::string_view name = "Damaged";
  Target target{};
  std::int16_t amount = 0;
  Vec2 pos{};
  friend bool operator==(const Damaged&, const Damaged&) = default;
};

struct Defeated {
  static constexpr std::string_view name = "Defeated";
  Target target{};
  Vec2 pos{};
  friend bool operator==(const Defeated&, const Defeated&) = default;
};

// Same members as `Defeated` and `Evaded`. The type alone tells these events apart, which is why
// each is a struct of its own in `GameEvent`.
struct Dodged {
  static constexpr std::string_view name = "Dodged";
  Target target{};
  Vec2 pos{};
  friend bool operator==(const Dodged&, const Dodged&) = default;
};

struct Evaded {
  static constexpr std::string_view name = "Evaded";
  Target target{};
  Vec2 pos{};
  friend bool operator==(const Evaded&, const Evaded&) = default;
};

struct GainedXp {
  static constexpr std::string_view name = "GainedXp";
  Target target{};
  // Unsigned and 32 bits wide, unlike the signed 16-bit amounts of `Damaged` and `Healed`, so code
  // that handles the three together should not store the amount in the narrower type.
  std::uint32_t amount = 0;
  Vec2 pos{};
  friend bool operator==(const GainedXp&, const GainedXp&) = default;
};

struct LevelUp {
  static constexpr std::string_view name = "LevelUp";
  Target target{};
  std::uint8_t level = 0;  // the new level
  Vec2 pos{};
  friend bool operator==(const LevelUp&, const LevelUp&) = default;
};

struct PickedUp {
  static constexpr std::string_view name = "PickedUp";
  Target target{};
  ItemKind kind{};
  std::uint16_t count = 0;
  Vec2 pos{};
  friend bool operator==(const PickedUp&, const PickedUp&) = default;
};

struct Healed {
  static constexpr std::string_view name = "Healed";
  Target target{};
  std::int16_t amount = 0;
  Vec2 pos{};
  friend bool operator==(const Healed&, const Healed&) = default;
};

struct BossDefeated {
  static constexpr std::string_view name = "BossDefeated";
  Target target{};
  // Stated here because `Target` holds nothing but an id, from which the kind of boss cannot be
  // read.
  MonsterKind kind{};
  Vec2 pos{};
  friend bool operator==(const BossDefeated&, const BossDefeated&) = default;
};

// Names no chest id. A receiver that wants the matching `ChestView` has the position to go by.
struct ChestOpened {
  static constexpr std::string_view name = "ChestOpened";
  Target target{};
  Vec2 pos{};
  friend bool operator==(const ChestOpened&, const ChestOpened&) = default;
};

struct UsedAbility {
  static constexpr std::string_view name = "UsedAbility";
  Target target{};
  Ability ability{};
  Vec2 pos{};
  std::uint16_t amount = 0;
  friend bool operator==(const UsedAbility&, const UsedAbility&) = default;
};

// One event serves both changes, so a handler must look at `up` before it decides what to show.
struct Shield {
  static constexpr std::string_view name = "Shield";
  Target target{};
  Vec2 pos{};
  bool up = false;  // raised, or else broken
  friend bool operator==(const Shield&, const Shield&) = default;
};

struct Blocked {
  static constexpr std::string_view name = "Blocked";
  Target target{};
  Vec2 pos{};
  friend bool operator==(const Blocked&, const Blocked&) = default;
};

struct Regrew {
  static constexpr std::string_view name = "Regrew";
  Target target{};
  Vec2 pos{};
  friend bool operator==(const Regrew&, const Regrew&) = default;
};

// The one event without a `target`: it concerns a place. Code that visits a `GameEvent`
// generically cannot count on that member being there.
struct Exploded {
  static constexpr std::string_view name = "Exploded";
  Vec2 pos{};
  float radius = 0.0f;
  friend bool operator==(const Exploded&, const Exploded&) = default;
};

struct Teleported {
  static constexpr std::string_view name = "Teleported";
  Target target{};
  Vec2 pos{};
  friend bool operator==(const Teleported&, const Teleported&) = default;
};

}  // namespace event

using GameEvent =
    std::variant<event::Damaged, event::Defeated, event::Dodged, event::Evaded, event::GainedXp,
                 event::LevelUp, event::PickedUp, event::Healed, event::BossDefeated,
                 event::ChestOpened, event::UsedAbility, event::Shield, event::Blocked,
                 event::Regrew, event::Exploded, event::Teleported>;

// The name the scripts know an event by ("damaged", "xp", "shield_up" ...).
std::string_view kind_name(const GameEvent& event);

// What the client tells the server: its recent controls or one request.
namespace client {

// Because a message repeats recent inputs, one that was lost can still arrive with the next. If
// inputs 5 to 8 are sent and then 6 to 9, losing the first message costs input 5 alone. The
// receiver must expect inputs it has already seen and tell them by `seq`. The vector itself does
// not hold the number to four.
struct Inputs {
  static constexpr std::string_view name = "Inputs";
  std::vector<Input> inputs{};  // the newest one to four, oldest first
  friend bool operator==(const Inputs&, const Inputs&) = default;
};

struct UseItem {
  static constexpr std::string_view name = "UseItem";
  // A plain byte, which can hold up to 255; the type does not tie it to the size of the bag.
  std::uint8_t slot = 0;  // bag slot
  friend bool operator==(const UseItem&, const UseItem&) = default;
};

struct DropItem {
  static constexpr std::string_view name = "DropItem";
  std::uint8_t slot = 0;
  friend bool operator==(const DropItem&, const DropItem&) = default;
};

// Here `slot` is a place on the body, not a bag index as in `UseItem` and `DropItem`, although the
// field has the same name.
struct Unequip {
  static constexpr std::string_view name = "Unequip";
  EquipSlot slot{};
  friend bool operator==(const Unequip&, const Unequip&) = default;
};

struct Buy {
  static constexpr std::string_view name = "Buy";
  ItemKind kind{};
  friend bool operator==(const Buy&, const Buy&) = default;
};

// Names a bag slot and how many to sell from it, where `Buy` names a kind and no count.
struct Sell {
  static constexpr std::string_view name = "Sell";
  std::uint8_t slot = 0;
  std::uint16_t count = 0;
  friend bool operator==(const Sell&, const Sell&) = default;
};

struct SetLook {
  static constexpr std::string_view name = "SetLook";
  bool girl = false;
  friend bool operator==(const SetLook&, const SetLook&) = default;
};

struct MoveItem {
  static constexpr std::string_view name = "MoveItem";
  std::uint8_t from = 0;
  std::uint8_t to = 0;
  friend bool operator==(const MoveItem&, const MoveItem&) = default;
};

struct SetPvp {
  static constexpr std::string_view name = "SetPvp";
  bool on = false;
  friend bool operator==(const SetPvp&, const SetPvp&) = default;
};

struct SetTalking {
  static constexpr std::string_view name = "SetTalking";
  bool on = false;
  friend bool operator==(const SetTalking&, const SetTalking&) = default;
};

// Invites by player id, while the `GroupInvite` the server sends carries text in `from`.
struct InviteToGroup {
  static constexpr std::string_view name = "InviteToGroup";
  std::uint64_t player_id = 0;
  friend bool operator==(const InviteToGroup&, const InviteToGroup&) = default;
};

// Does not say which invite it answers, so the server has to know which one is open for this
// player.
struct AnswerInvite {
  static constexpr std::string_view name = "AnswerInvite";
  bool accept = false;
  friend bool operator==(const AnswerInvite&, const AnswerInvite&) = default;
};

// Has no data: being this alternative of the variant is the whole request. Any two compare equal.
struct LeaveGroup {
  static constexpr std::string_view name = "LeaveGroup";
  friend bool operator==(const LeaveGroup&, const LeaveGroup&) = default;
};

struct OpenChest {
  static constexpr std::string_view name = "OpenChest";
  std::uint32_t chest_id = 0;
  friend bool operator==(const OpenChest&, const OpenChest&) = default;
};

// Has the same single member as `HandInQuest` and `AbandonQuest`; what should happen to the quest
// is told by the type.
struct AcceptQuest {
  static constexpr std::string_view name = "AcceptQuest";
  std::uint16_t quest = 0;
  friend bool operator==(const AcceptQuest&, const AcceptQuest&) = default;
};

struct HandInQuest {
  static constexpr std::string_view name = "HandInQuest";
  std::uint16_t quest = 0;
  friend bool operator==(const HandInQuest&, const HandInQuest&) = default;
};

struct AbandonQuest {
  static constexpr std::string_view name = "AbandonQuest";
  std::uint16_t quest = 0;
  friend bool operator==(const AbandonQuest&, const AbandonQuest&) = default;
};

struct ChooseClass {
  static constexpr std::string_view name = "ChooseClass";
  Class cls{};
  friend bool operator==(const ChooseClass&, const ChooseClass&) = default;
};

struct LearnSkill {
  static constexpr std::string_view name = "LearnSkill";
  Skill skill{};
  friend bool operator==(const LearnSkill&, const LearnSkill&) = default;
};

struct ResetSkills {
  static constexpr std::string_view name = "ResetSkills";
  friend bool operator==(const ResetSkills&, const ResetSkills&) = default;
};

struct Craft {
  static constexpr std::string_view name = "Craft";
  ItemKind kind{};  // the item to make
  friend bool operator==(const Craft&, const Craft&) = default;
};

struct ChooseArrows {
  static constexpr std::string_view name = "ChooseArrows";
  std::optional<ItemKind> kind{};  // absent clears the choice
  friend bool operator==(const ChooseArrows&, const ChooseArrows&) = default;
};

// Has no sender field, unlike `server::Chat`, so the server must name the speaker from the
// connection the message came on.
struct Chat {
  static constexpr std::string_view name = "Chat";
  ChatChannel channel{};
  std::string to{};  // addressee name, for a whisper
  std::string text{};
  friend bool operator==(const Chat&, const Chat&) = default;
};

struct BuyBack {
  static constexpr std::string_view name = "BuyBack";
  // Counts within the list as the sender last saw it. It is a position and not a lasting id, so
  // the same number can mean another item once the list has changed.
  std::uint8_t index = 0;  // position in the sheet's sold list
  friend bool operator==(const BuyBack&, const BuyBack&) = default;
};

struct Recall {
  static constexpr std::string_view name = "Recall";
  bool on = false;
  friend bool operator==(const Recall&, const Recall&) = default;
};

}  // namespace client

using ClientMessage =
    std::variant<client::Inputs, client::UseItem, client::DropItem, client::Unequip, client::Buy,
                 client::Sell, client::SetLook, client::MoveItem, client::SetPvp,
                 client::SetTalking, client::InviteToGroup, client::AnswerInvite,
                 client::LeaveGroup, client::OpenChest, client::AcceptQuest, client::HandInQuest,
                 client::AbandonQuest, client::ChooseClass, client::LearnSkill, client::ResetSkills,
                 client::Craft, client::ChooseArrows, client::Chat, client::BuyBack,
                 client::Recall>;

// What the server tells the client.
namespace server {

struct Welcome {
  static constexpr std::string_view name = "Welcome";
  // With this the client finds itself among the snapshot's players, in the roster and in event
  // targets.
  std::uint64_t id = 0;  // the receiving client's own player
  friend bool operator==(const Welcome&, const Welcome&) = default;
};

struct Rejected {
  static constexpr std::string_view name = "Rejected";
  std::string reason{};
  friend bool operator==(const Rejected&, const Rejected&) = default;
};

// The complete list and not a change to it, so a receiver replaces what it had; a player missing
// here is no longer online.
struct Roster {
  static constexpr std::string_view name = "Roster";
  std::vector<RosterEntry> players{};  // everyone online
  friend bool operator==(const Roster&, const Roster&) = default;
};

struct Snapshot {
  static constexpr std::string_view name = "Snapshot";
  // The `shared::` is needed. Inside this struct a bare `Snapshot` means the struct itself, which
  // cannot contain itself.
  shared::Snapshot snapshot{};
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

// One tick number covers the whole batch. It is sent here because events travel apart from the
// snapshot that has its own `tick`.
struct Events {
  static constexpr std::string_view name = "Events";
  std::uint32_t tick = 0;
  std::vector<GameEvent> events{};
  friend bool operator==(const Events&, const Events&) = default;
};

struct Character {
  static constexpr std::string_view name = "Character";
  CharacterSheet sheet{};
  friend bool operator==(const Character&, const Character&) = default;
};

struct Notice {
  static constexpr std::string_view name = "Notice";
  std::string text{};
  friend bool operator==(const Notice&, const Notice&) = default;
};

// The client's chat with `from` added. `to` is kept, so a whisper can be shown with both of its
// ends.
struct Chat {
  static constexpr std::string_view name = "Chat";
  ChatChannel channel{};
  std::string from{};
  std::string to{};
  std::string text{};
  friend bool operator==(const Chat&, const Chat&) = default;
};

struct GroupInvite {
  static constexpr std::string_view name = "GroupInvite";
  std::string from{};
  friend bool operator==(const GroupInvite&, const GroupInvite&) = default;
};

// Ids without names; the names are in the roster.
struct Group {
  static constexpr std::string_view name = "Group";
  std::vector<std::uint64_t> members{};  // player ids
  friend bool operator==(const Group&, const Group&) = default;
};

}  // namespace server

using ServerMessage =
    std::variant<server::Welcome, server::Rejected, server::Roster, server::Snapshot,
                 server::Events, server::Character, server::Notice, server::Chat,
                 server::GroupInvite, server::Group>;

namespace wire {

// The channel-layer channels the messages travel on.
inline constexpr std::uint8_t unreliable_channel = 0;
inline constexpr std::uint8_t reliable_ordered_channel = 2;

// Depends on the message alone, not on the state of a connection. A bare alternative such as
// `client::Buy` can be passed too, but that builds a temporary variant holding a copy of it.
std::uint8_t channel_for(const ClientMessage& message);
std::uint8_t channel_for(const ServerMessage& message);

// Why a decode failed. It has no value for success: that is told by the `std::expected` around it,
// so a default-made error already reads as `InputEnded`.
class DecodeError {
 public:
  enum Value : std::uint8_t { InputEnded, BadVarint, BadBool, BadUtf8, BadOptionTag, InvalidValue };
  static constexpr std::uint32_t count = 6;

  constexpr DecodeError() = default;
  constexpr DecodeError(Value v) : value_(v) {}
  constexpr operator Value() const { return value_; }

  std::string_view text() const;

 private:
  Value value_ = InputEnded;
};

// The encoding of one value, in a buffer sized for it. Encoding cannot fail. Instantiated for
// both message types and for every record and enumeration above.
template <class T>
std::vector<std::uint8_t> encode(const T& value);

// One value read from the front of `bytes`; bytes after a complete value are ignored. Nothing is
// allocated beyond what the bytes seen can justify.
template <class T>
std::expected<T, DecodeError> decode(std::span<const std::uint8_t> bytes);

// The same, read into `value` in place of a fresh one: its lists keep their storage, and a
// variant that already holds the alternative read keeps it, so that a decoder run frame after
// frame allocates nothing once its lists have grown. On success `value` equals what `decode`
// gives; on failure it holds some part of the input. Instantiated for `ServerMessage`.
template <class T>
std::expected<void, DecodeError> decode_into(std::span<const std::uint8_t> bytes, T& value);

// The names of the variants of the enumerations that the tools print by name rather than by key.
std::string_view variant_name(Facing value);
// The overloads take the wrapper class, and a bare enumerator such as `Class::Value` converts to
// it, so both forms can be passed.
std::string_view variant_name(Class value);
std::string_view variant_name(EquipSlot value);
std::string_view variant_name(ChatChannel value);
std::string_view variant_name(ShotKind value);
std::string_view variant_name(ChestState value);
std::string_view variant_name(Ability value);

// The container shapes a field can have, for code that walks the field lists.
template <class T>
struct IsOptional : std::false_type {};
// Matches the plain type alone. `const std::optional<T>` or a reference to one falls through to
// the false case above, so a walker must strip const and references from a field's type before it
// asks.
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
// The length varies at run time, so unlike that of an array it cannot be known from the type.
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

template <class T>
struct IsArray : std::false_type {};
// The length N is part of the type, so a reader knows how many elements to expect without being
// told.
template <class T, std::size_t N>
struct IsArray<std::array<T, N>> : std::true_type {};

template <class T>
struct IsPair : std::false_type {};
// Needed for the snapshot's players, spikes and death pile, whose pairs have members `first` and
// `second` but no `fields` overload.
template <class A, class B>
struct IsPair<std::pair<A, B>> : std::true_type {};

template <class T>
struct IsVariant : std::false_type {};
// Takes any number of alternatives, so it covers `Target` with two as well as `ClientMessage` with
// twenty-five.
template <class... T>
struct IsVariant<std::variant<T...>> : std::true_type {};

// A field list calls `v(name, field)` for each field in wire order; it also runs at compile
// time to bound a record's size. A variant that wraps one value calls `v(wrapped, value)`
// instead, so that the text form can show the value bare.
struct Wrapped {};
// Stands where a field's name would be. Since it is not a string, a visitor needs to accept both
// kinds of first argument, by two overloads or by one generic one.
inline constexpr Wrapped wrapped;

// Lets one list serve reading and writing. An encoder passes a const record, so R is `const Vec2`,
// which matches once const is removed, and the visitor gets `const float&`; a decoder passes a
// mutable one and gets `float&` to fill. The match is exact, with no conversions, so a record type
// selects its own overload and not one of the many others named `fields`.
template <class R, class T>
concept FieldsOf = std::same_as<std::remove_const_t<R>, T>;

// The visitor comes by non-const reference, so it can keep state between calls, such as its place
// in a buffer. It must be a named object, as a temporary does not bind here.
template <class V, FieldsOf<Vec2> R>
constexpr void fields(V& v, R& r) {
  // The order of the calls is the format. Swapping these two lines still compiles, but a program
  // built before the change would then read x as y.
  v("x", r.x);
  v("y", r.y);
}

template <class V, FieldsOf<Input> R>
constexpr void fields(V& v, R& r) {
  // The number that comes back in `Snapshot::ack`.
  v("seq", r.seq);
  v("dx", r.dx);
  v("dy", r.dy);
  v("attack", r.attack);
  v("dash", r.dash);
  v("aim", r.aim);
  v("aim_dist", r.aim_dist);
  v("ability", r.ability);
}

// Runs once for each player in a snapshot, so a field added here costs its bytes that many times
// per tick. A member left out of the list is not seen by any code that walks it, and a freshly
// decoded state keeps that member's default.
template <class V, FieldsOf<PlayerState> R>
constexpr void fields(V& v, R& r) {
  v("pos", r.pos);
  v("facing", r.facing);
  v("hp", r.hp);
  v("max_hp", r.max_hp);
  v("level", r.level);
  v("respawn", r.respawn);
  v("pvp", r.pvp);
  v("swing", r.swing);
  v("dash", r.dash);
  v("dash_cd", r.dash_cd);
  v("weapon", r.weapon);
  v("armor", r.armor);
  v("helm", r.helm);
  v("boots", r.boots);
  // The label can be `class`, but the member cannot, since that is a C++ keyword; hence `cls`. The
  // same holds in the other lists with a class.
  v("class", r.cls);
  v("girl", r.girl);
  v("aim", r.aim);
  v("aim_dist", r.aim_dist);
  v("cooldowns", r.cooldowns);
  v("asleep", r.asleep);
  v("slowed", r.slowed);
  v("big_abilities", r.big_abilities);
  v("guard_pct", r.guard_pct);
  v("guard", r.guard);
  v("shield", r.shield);
  v("shield_time", r.shield_time);
  v("courage", r.courage);
  v("rage", r.rage);
  v("stone", r.stone);
  v("stone_time", r.stone_time);
  v("potion_wait", r.potion_wait);
  v("attack_speed", r.attack_speed);
  v("cooldown_cut", r.cooldown_cut);
  v("move_speed", r.move_speed);
  v("rage_speed", r.rage_speed);
  v("recall", r.recall);
  v("moved", r.moved);
}

template <class V, FieldsOf<ItemStack> R>
constexpr void fields(V& v, R& r) {
  v("kind", r.kind);
  v("count", r.count);
}

// A single field, yet passed by name and not as `wrapped`, so the text form shows `slots`.
template <class V, FieldsOf<Inventory> R>
constexpr void fields(V& v, R& r) {
  v("slots", r.slots);
}

template <class V, FieldsOf<ActiveQuest> R>
constexpr void fields(V& v, R& r) {
  v("id", r.id);
  v("progress", r.progress);
}

// The full state of one character, sent in `server::Character`. The player states in a snapshot
// repeat just a part of it.
template <class V, FieldsOf<CharacterSheet> R>
constexpr void fields(V& v, R& r) {
  v("level", r.level);
  v("xp", r.xp);
  v("gold", r.gold);
  v("bag", r.bag);
  v("weapon", r.weapon);
  v("armor", r.armor);
  v("helm", r.helm);
  v("boots", r.boots);
  // The ring and the necklace are in this list and not in that of `PlayerState`, so a snapshot
  // does not show which ones a player wears.
  v("ring", r.ring);
  v("necklace", r.necklace);
  v("quests", r.quests);
  v("finished_quests", r.finished_quests);
  v("class", r.cls);
  v("skills", r.skills);
  v("girl", r.girl);
  v("beaten_bosses", r.beaten_bosses);
  // The list that `client::BuyBack::index` counts in, so its order has to survive the trip.
  v("sold", r.sold);
}

// The shapes give sizes and no place. Where one lies and which way it points are in the
// `Telegraph` that holds it.
template <class V, FieldsOf<shape::Circle> R>
constexpr void fields(V& v, R& r) {
  v("radius", r.radius);
}

template <class V, FieldsOf<shape::Line> R>
constexpr void fields(V& v, R& r) {
  v("length", r.length);
  v("half_width", r.half_width);
}

template <class V, FieldsOf<shape::Cone> R>
constexpr void fields(V& v, R& r) {
  v("radius", r.radius);
  v("half_angle", r.half_angle);
}

template <class V, FieldsOf<shape::Ring> R>
constexpr void fields(V& v, R& r) {
  v("inner", r.inner);
  v("outer", r.outer);
}

template <class V, FieldsOf<shape::Fan> R>
constexpr void fields(V& v, R& r) {
  v("length", r.length);
  v("half_width", r.half_width);
  v("count", r.count);
  v("spread", r.spread);
}

template <class V, FieldsOf<shape::Sweep> R>
constexpr void fields(V& v, R& r) {
  v("length", r.length);
  v("half_width", r.half_width);
  v("angle", r.angle);
}

// Used for a monster's `telegraph` and `beam` and for the snapshot's `blasts`, so a change here
// changes the format of all three.
template <class V, FieldsOf<Telegraph> R>
constexpr void fields(V& v, R& r) {
  v("shape", r.shape);
  v("origin", r.origin);
  v("dir", r.dir);
  v("progress", r.progress);
}

template <class V, FieldsOf<RosterEntry> R>
constexpr void fields(V& v, R& r) {
  v("id", r.id);
  v("name", r.name);
  v("level", r.level);
  v("class", r.cls);
  v("zone", r.zone);
}

template <class V, FieldsOf<MonsterView> R>
constexpr void fields(V& v, R& r) {
  v("id", r.id);
  v("kind", r.kind);
  v("pos", r.pos);
  v("facing", r.facing);
  v("hp", r.hp);
  v("attacking", r.attacking);
  // An optional is passed whole and with one call, present or not; the visitor has to deal with
  // the empty case.
  v("telegraph", r.telegraph);
  v("dazed", r.dazed);
  v("asleep", r.asleep);
  v("slowed", r.slowed);
  v("furious", r.furious);
  v("shielded", r.shielded);
  v("fighters", r.fighters);
  v("beam", r.beam);
}

template <class V, FieldsOf<ShotView> R>
constexpr void fields(V& v, R& r) {
  v("id", r.id);
  v("kind", r.kind);
  v("pos", r.pos);
  v("dir", r.dir);
}

template <class V, FieldsOf<GroundItemView> R>
constexpr void fields(V& v, R& r) {
  v("id", r.id);
  v("kind", r.kind);
  v("count", r.count);
  v("pos", r.pos);
}

template <class V, FieldsOf<ChestView> R>
constexpr void fields(V& v, R& r) {
  v("id", r.id);
  v("pos", r.pos);
  v("state", r.state);
}

template <class V, FieldsOf<BossCountdown> R>
constexpr void fields(V& v, R& r) {
  v("kind", r.kind);
  v("pos", r.pos);
  v("ticks_left", r.ticks_left);
}

// This is `shared::Snapshot`. The message `server::Snapshot` has its own list further down, which
// hands over this record as its one value.
template <class V, FieldsOf<Snapshot> R>
constexpr void fields(V& v, R& r) {
  v("tick", r.tick);
  v("zone", r.zone);
  v("ack", r.ack);
  v("players", r.players);
  v("monsters", r.monsters);
  v("ground_items", r.ground_items);
  v("boss_countdowns", r.boss_countdowns);
  v("chests", r.chests);
  v("shots", r.shots);
  v("spikes", r.spikes);
  v("blasts", r.blasts);
  v("death_pile", r.death_pile);
}

// Passes the bare id, so the text form can show the number without a field name. Which kind of
// target it is comes from the variant, not from here.
template <class V, FieldsOf<target::Player> R>
constexpr void fields(V& v, R& r) {
  v(wrapped, r.id);
}

template <class V, FieldsOf<target::Monster> R>
constexpr void fields(V& v, R& r) {
  v(wrapped, r.id);
}

// Events with a target and a position and nothing else.
template <class R>
concept PlainEvent = FieldsOf<R, event::Defeated> || FieldsOf<R, event::Dodged> ||
    FieldsOf<R, event::Evaded> || FieldsOf<R, event::ChestOpened> || FieldsOf<R, event::Blocked> ||
    FieldsOf<R, event::Regrew> || FieldsOf<R, event::Teleported>;

// Serves seven event types with one list. A type admitted by the concept but with a further
// member, as `Shield` has `up`, would compile here while that member never reached the visitor;
// such an event needs a list of its own. A type must also match just one of the constrained
// overloads, or the call is ambiguous.
template <class V, PlainEvent R>
constexpr void fields(V& v, R& r) {
  v("target", r.target);
  v("pos", r.pos);
}

// Events with a target, one amount and a position.
template <class R>
concept AmountEvent =
    FieldsOf<R, event::Damaged> || FieldsOf<R, event::GainedXp> || FieldsOf<R, event::Healed>;

// `amount` reaches the visitor in the event's own type: 16 bits signed for damage and healing, 32
// bits unsigned for experience. The lists look alike, but the encoded values need not.
template <class V, AmountEvent R>
constexpr void fields(V& v, R& r) {
  v("target", r.target);
  v("amount", r.amount);
  v("pos", r.pos);
}

template <class V, FieldsOf<event::LevelUp> R>
constexpr void fields(V& v, R& r) {
  v("target", r.target);
  v("level", r.level);
  v("pos", r.pos);
}

template <class V, FieldsOf<event::PickedUp> R>
constexpr void fields(V& v, R& r) {
  v("target", r.target);
  v("kind", r.kind);
  v("count", r.count);
  v("pos", r.pos);
}

template <class V, FieldsOf<event::BossDefeated> R>
constexpr void fields(V& v, R& r) {
  v("target", r.target);
  v("kind", r.kind);
  v("pos", r.pos);
}

// Here `amount` comes after `pos`, not before it as in the `AmountEvent` list, so this event
// cannot simply join that group without changing the format.
template <class V, FieldsOf<event::UsedAbility> R>
constexpr void fields(V& v, R& r) {
  v("target", r.target);
  v("ability", r.ability);
  v("pos", r.pos);
  v("amount", r.amount);
}

template <class V, FieldsOf<event::Shield> R>
constexpr void fields(V& v, R& r) {
  v("target", r.target);
  v("pos", r.pos);
  v("up", r.up);
}

// Cannot be a `PlainEvent`, as it has no `target` for that list to pass.
template <class V, FieldsOf<event::Exploded> R>
constexpr void fields(V& v, R& r) {
  v("pos", r.pos);
  v("radius", r.radius);
}

template <class V, FieldsOf<client::Inputs> R>
constexpr void fields(V& v, R& r) {
  v(wrapped, r.inputs);
}

// Requests that name one slot: of the bag, or of the equipment for `Unequip`.
template <class R>
concept SlotRequest =
    FieldsOf<R, client::UseItem> || FieldsOf<R, client::DropItem> || FieldsOf<R, client::Unequip>;

// The visitor gets a byte for the two bag requests and an `EquipSlot` for `Unequip`; the list fits
// both because it depends on the member's name and not its type.
template <class V, SlotRequest R>
constexpr void fields(V& v, R& r) {
  v("slot", r.slot);
}

// Requests that name one item kind, or none.
template <class R>
concept KindRequest =
    FieldsOf<R, client::Buy> || FieldsOf<R, client::Craft> || FieldsOf<R, client::ChooseArrows>;

// For `ChooseArrows` the field is an optional kind, so the visitor takes its optional path there
// and its plain path for `Buy` and `Craft`.
template <class V, KindRequest R>
constexpr void fields(V& v, R& r) {
  v("kind", r.kind);
}

template <class V, FieldsOf<client::Sell> R>
constexpr void fields(V& v, R& r) {
  v("slot", r.slot);
  v("count", r.count);
}

template <class V, FieldsOf<client::SetLook> R>
constexpr void fields(V& v, R& r) {
  v("girl", r.girl);
}

// Both fields are bytes, so swapping the calls on one side would decode without an error and move
// the item the wrong way.
template <class V, FieldsOf<client::MoveItem> R>
constexpr void fields(V& v, R& r) {
  v("from", r.from);
  v("to", r.to);
}

// Requests that switch something on or off.
template <class R>
concept SwitchRequest =
    FieldsOf<R, client::SetPvp> || FieldsOf<R, client::SetTalking> || FieldsOf<R, client::Recall>;

// Joins requests whose one member is called `on`. `SetLook` and `AnswerInvite` also hold a single
// bool, but under other names, so they have their own lists.
template <class V, SwitchRequest R>
constexpr void fields(V& v, R& r) {
  v("on", r.on);
}

template <class V, FieldsOf<client::InviteToGroup> R>
constexpr void fields(V& v, R& r) {
  v("player_id", r.player_id);
}

template <class V, FieldsOf<client::AnswerInvite> R>
constexpr void fields(V& v, R& r) {
  v("accept", r.accept);
}

template <class R>
concept EmptyRequest = FieldsOf<R, client::LeaveGroup> || FieldsOf<R, client::ResetSkills>;

// Does nothing, but has to exist: code that calls `fields` for whichever alternative a
// `ClientMessage` holds would not compile without an overload for these two.
template <class V, EmptyRequest R>
constexpr void fields(V&, R&) {}

template <class V, FieldsOf<client::OpenChest> R>
constexpr void fields(V& v, R& r) {
  v("chest_id", r.chest_id);
}

// Requests that name one quest.
template <class R>
concept QuestRequest = FieldsOf<R, client::AcceptQuest> || FieldsOf<R, client::HandInQuest> ||
    FieldsOf<R, client::AbandonQuest>;

template <class V, QuestRequest R>
constexpr void fields(V& v, R& r) {
  v("quest", r.quest);
}

template <class V, FieldsOf<client::ChooseClass> R>
constexpr void fields(V& v, R& r) {
  v("class", r.cls);
}

template <class V, FieldsOf<client::LearnSkill> R>
constexpr void fields(V& v, R& r) {
  v("skill", r.skill);
}

// Three fields, where the server's chat has four with `from` in second place. The two are not
// interchangeable on the wire.
template <class V, FieldsOf<client::Chat> R>
constexpr void fields(V& v, R& r) {
  v("channel", r.channel);
  v("to", r.to);
  v("text", r.text);
}

template <class V, FieldsOf<client::BuyBack> R>
constexpr void fields(V& v, R& r) {
  v("index", r.index);
}

// Passed by name although it is the only field, unlike the single values of `Roster` or `Notice`,
// so the text form shows it as `id`.
template <class V, FieldsOf<server::Welcome> R>
constexpr void fields(V& v, R& r) {
  v("id", r.id);
}

template <class V, FieldsOf<server::Rejected> R>
constexpr void fields(V& v, R& r) {
  v("reason", r.reason);
}

template <class V, FieldsOf<server::Roster> R>
constexpr void fields(V& v, R& r) {
  v(wrapped, r.players);
}

// The visitor meets a record here and has to walk it in turn with the list for `shared::Snapshot`.
template <class V, FieldsOf<server::Snapshot> R>
constexpr void fields(V& v, R& r) {
  v(wrapped, r.snapshot);
}

// The tick is written once ahead of the events, so the events themselves carry none.
template <class V, FieldsOf<server::Events> R>
constexpr void fields(V& v, R& r) {
  v("tick", r.tick);
  v("events", r.events);
}

template <class V, FieldsOf<server::Character> R>
constexpr void fields(V& v, R& r) {
  v(wrapped, r.sheet);
}

template <class V, FieldsOf<server::Notice> R>
constexpr void fields(V& v, R& r) {
  v(wrapped, r.text);
}

template <class V, FieldsOf<server::Chat> R>
constexpr void fields(V& v, R& r) {
  v("channel", r.channel);
  v("from", r.from);
  v("to", r.to);
  v("text", r.text);
}

template <class V, FieldsOf<server::GroupInvite> R>
constexpr void fields(V& v, R& r) {
  v("from", r.from);
}

// A vector of bare numbers. An empty group is still a complete message, with a list of length
// zero.
template <class V, FieldsOf<server::Group> R>
constexpr void fields(V& v, R& r) {
  v(wrapped, r.members);
}

}  // namespace wire
}  // namespace shared
