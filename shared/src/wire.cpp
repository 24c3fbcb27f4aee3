/*
 * Turns game messages and their parts into bytes and back, and gives enumerations and events their
 * text names. Writer and Reader choose the form of a value from its type at compile time, and
 * records hand their fields one by one to either of them through wire::fields(), so both sides
 * follow the same field order. Encoding runs the writer twice, first to count bytes and then to
 * store them. Decoding makes one pass with bounds tests, switching to a reader without them for
 * records whose largest size is known to fit.
 */
#include "shared/wire.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <tuple>

#include "shared/unicode.hpp"

namespace shared {
namespace {

// These lower-case keys are separate from the capitalised names further down; both sets are
// indexed by the enumeration's value, so a new enumerator needs an entry in each at the same
// position.
constexpr std::array<std::string_view, ChatChannel::count> chat_keys = {"everyone", "group",
                                                                        "whisper"};
constexpr std::array<std::string_view, ShotKind::count> shot_keys = {
    "arrow", "magic", "holy", "fire", "note", "dart", "spear", "spirit", "ice_shard"};
constexpr std::array<std::string_view, ChestState::count> chest_keys = {"for_you", "opened",
                                                                        "not_for_you"};

// One name per alternative of GameEvent, in the variant's own order. Reordering the variant
// without this table mislabels events.
constexpr std::array<std::string_view, std::variant_size_v<GameEvent>> event_kind_names = {
    "damaged",   "defeated", "dodged",        "evaded",       "xp",      "level_up",
    "picked_up", "healed",   "boss_defeated", "chest_opened", "ability", "shield",
    "blocked",   "regrew",   "exploded",      "teleported"};

}  // namespace

std::optional<ChatChannel> ChatChannel::from_key(std::string_view key) {
  for (std::uint32_t i = 0; i < count; ++i) {
    if (chat_keys[i] == key) return ChatChannel(static_cast<Value>(i));
  }
  return std::nullopt;
}

std::string_view ChatChannel::key() const { return chat_keys[value_]; }
std::string_view ShotKind::key() const { return shot_keys[value_]; }
std::string_view ChestState::key() const { return chest_keys[value_]; }

// A shield event is split into two names by its `up` flag, so the plain "shield" entry of the
// table just holds the place for its index.
std::string_view kind_name(const GameEvent& event) {
  if (const auto* shield = std::get_if<event::Shield>(&event)) {
    return shield->up ? "shield_up" : "shield_broken";
  }
  return event_kind_names[event.index()];
}

namespace wire {
namespace {

// Indexed by the value of DecodeError, so the order must match it.
constexpr std::array<std::string_view, DecodeError::count> error_texts = {
    "input ended", "bad varint", "bad bool", "bad UTF-8", "bad option tag", "invalid value"};

// The tables from here to the abilities serve variant_name() and follow the order of their
// enumerations.
constexpr std::array<std::string_view, Facing::count> facing_names = {
    "Down", "DownLeft", "Left", "UpLeft", "Up", "UpRight", "Right", "DownRight"};
constexpr std::array<std::string_view, EquipSlot::count> slot_names = {
    "Weapon", "Armor", "Helm", "Boots", "Ring", "Necklace"};
constexpr std::array<std::string_view, ChatChannel::count> chat_names = {"Everyone", "Group",
                                                                         "Whisper"};
constexpr std::array<std::string_view, ShotKind::count> shot_names = {
    "Arrow", "Magic", "Holy", "Fire", "Note", "Dart", "Spear", "Spirit", "IceShard"};
constexpr std::array<std::string_view, ChestState::count> chest_names = {"ForYou", "Opened",
                                                                         "NotForYou"};
constexpr std::array<std::string_view, Ability::count> ability_names = {
    "Taunt",      "Whirlwind",  "Volley",       "FrostNova", "Heal",          "Lullaby",
    "ShieldWall", "LeapStrike", "PiercingShot", "Fireball",  "HolyShield",    "SongOfCourage",
    "ShieldBash", "Rally",      "Rage",         "Cleave",    "CripplingShot", "RainOfArrows",
    "Blink",      "Meteor",     "Smite",        "HolyNova",  "SongOfStone",   "Crescendo"};

// A hostile count must not reserve more than this before its elements have been read.
constexpr std::size_t max_reservation_bytes = std::size_t{1} << 20;

// The wrapper classes of the rule modules: an inner enumeration and a variant count.
template <class T>
concept Enumeration = std::is_enum_v<typename T::Value> && requires {
  { T::count } -> std::convertible_to<std::uint32_t>;
};

// Holds when wire::fields() accepts this visitor together with this value, which lets the writer
// and reader report an unsupported type with a clear message.
template <class V, class T>
concept Record = requires(V& v, T& value) {
  wire::fields(v, value);
};

// Takes the same calls as BufferSink but just counts, so the size pass and the storing pass run
// identical writer code.
struct SizeSink {
  std::size_t size = 0;

  void put(std::uint8_t) { ++size; }
  void put(const std::uint8_t*, std::size_t n) { size += n; }
};

// Refers to the caller's vector, which must outlive the sink.
struct BufferSink {
  std::vector<std::uint8_t>& out;

  void put(std::uint8_t byte) { out.push_back(byte); }
  void put(const std::uint8_t* bytes, std::size_t n) { out.insert(out.end(), bytes, bytes + n); }
};

template <class Sink>
class Writer {
 public:
  explicit Writer(Sink& sink) : sink_(sink) {}

  // Called by wire::fields() for each field. The first argument is ignored, so nothing of it
  // reaches the wire.
  template <class T>
  void operator()(auto, const T& value) {
    write(value);
  }

  // Types are matched exactly, without conversions, and the record case comes last as the
  // fallback. Any change to a form here needs the same change in Reader::read() and in max_size().
  template <class T>
  void write(const T& value) {
    if constexpr (std::same_as<T, bool> || std::same_as<T, std::uint8_t>) {
      sink_.put(static_cast<std::uint8_t>(value));
    } else if constexpr (std::same_as<T, std::int8_t>) {
      // Signed bytes keep their bit pattern, so -1 is sent as FF and takes one byte, unlike the
      // wider integers, which are varints.
      sink_.put(std::bit_cast<std::uint8_t>(value));
    } else if constexpr (std::same_as<T, std::uint16_t> || std::same_as<T, std::uint32_t> ||
                         std::same_as<T, std::uint64_t>) {
      write_varint(value);
    } else if constexpr (std::same_as<T, std::int16_t>) {
      write_varint(zigzag(value));
    } else if constexpr (std::same_as<T, float>) {
      write_f32(value);
    } else if constexpr (std::same_as<T, std::string>) {
      write_varint(value.size());
      sink_.put(reinterpret_cast<const std::uint8_t*>(value.data()), value.size());
    } else if constexpr (IsOptional<T>::value) {
      // A tag byte of 0 or 1 comes first, and the value follows just after a 1.
      sink_.put(std::uint8_t{value.has_value()});
      if (value) write(*value);
    } else if constexpr (IsVector<T>::value) {
      write_varint(value.size());
      for (const auto& element : value) write(element);
    } else if constexpr (IsArray<T>::value) {
      // No length is written, because the type fixes it on both sides.
      for (const auto& element : value) write(element);
    } else if constexpr (IsPair<T>::value) {
      write(value.first);
      write(value.second);
    } else if constexpr (IsVariant<T>::value) {
      // The position of the alternative goes out first, so reordering a variant changes the wire
      // format.
      write_varint(value.index());
      std::visit([this](const auto& alternative) { this->write(alternative); }, value);
    } else if constexpr (Enumeration<T>) {
      write_varint(static_cast<typename T::Value>(value));
    } else {
      static_assert(Record<Writer, const T>, "no wire form for this type");
      wire::fields(*this, value);
    }
  }

 private:
  // Folds the sign into the lowest bit so that small negative numbers stay short: 0, -1, 1, -2
  // become 0, 1, 2, 3. The right shift of n gives all ones for a negative number and flips the
  // other bits.
  static std::uint16_t zigzag(std::int16_t n) {
    return static_cast<std::uint16_t>((static_cast<std::uint16_t>(n) << 1) ^ (n >> 15));
  }

  void write_varint(std::uint64_t value) {
    // 64 bits at seven per byte need at most ten bytes.
    std::uint8_t scratch[10];
    std::size_t n = 0;
    // The lowest seven bits go first, and the top bit marks that more follow: 300 becomes AC 02.
    // Zero skips the loop and still takes one byte.
    while (value >= 0x80) {
      scratch[n++] = static_cast<std::uint8_t>(value) | 0x80;
      value >>= 7;
    }
    scratch[n++] = static_cast<std::uint8_t>(value);
    sink_.put(scratch, n);
  }

  void write_f32(float value) {
    // The bytes are picked by shifts, lowest first, so the result doesn't depend on the host's
    // byte order: 1.0 is sent as 00 00 80 3F.
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const std::uint8_t bytes[4] = {
        static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
        static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
    sink_.put(bytes, 4);
  }

  Sink& sink_;
};

// Declared ahead because MaxSizeSum and max_size() call each other for nested records.
template <class T>
constexpr std::size_t max_size();

// Adds up the largest wire sizes of a record's fields; 0 stands for "no bound".
struct MaxSizeSum {
  std::size_t total = 0;
  bool bounded = true;

  template <class T>
  constexpr void operator()(auto, const T&) {
    const std::size_t size = max_size<T>();
    // One unbounded field makes the whole record unbounded, whatever the total says.
    if (size == 0) bounded = false;
    total += size;
  }
};

// The most bytes a value of the type can take on the wire, or 0 when texts or sequences make
// it unbounded.
template <class T>
constexpr std::size_t max_size() {
  if constexpr (std::same_as<T, bool> || std::same_as<T, std::uint8_t> ||
                std::same_as<T, std::int8_t>) {
    return 1;
  } else if constexpr (std::same_as<T, std::uint16_t> || std::same_as<T, std::int16_t>) {
    // Sixteen bits at seven per byte need three bytes. These sizes must cover the longest form
    // read_varint() accepts, or the unchecked reader could run past the input.
    return 3;
  } else if constexpr (std::same_as<T, std::uint32_t>) {
    return 5;
  } else if constexpr (std::same_as<T, std::uint64_t>) {
    return 10;
  } else if constexpr (std::same_as<T, float>) {
    return 4;
  } else if constexpr (std::same_as<T, std::string> || IsVector<T>::value) {
    return 0;
  } else if constexpr (IsOptional<T>::value) {
    const std::size_t inner = max_size<typename T::value_type>();
    // The tag adds one byte, so an optional 32-bit number takes at most 1 + 5 = 6.
    return inner == 0 ? 0 : 1 + inner;
  } else if constexpr (IsArray<T>::value) {
    // An unbounded element gives 0 here as well, since the product is then 0.
    return std::tuple_size_v<T> * max_size<typename T::value_type>();
  } else if constexpr (IsPair<T>::value) {
    const std::size_t first = max_size<typename T::first_type>();
    const std::size_t second = max_size<typename T::second_type>();
    return first == 0 || second == 0 ? 0 : first + second;
  } else if constexpr (IsVariant<T>::value) {
    return []<std::size_t... I>(std::index_sequence<I...>) {
      const std::size_t sizes[] = {max_size<std::variant_alternative_t<I, T>>()...};
      std::size_t largest = 0;
      for (std::size_t size : sizes) {
        // One alternative without a bound leaves the whole variant without one. A record with no
        // fields also adds up to 0 and counts as such, which merely sends it through the checked
        // reader.
        if (size == 0) return std::size_t{0};
        largest = std::max(largest, size);
      }
      return 5 + largest;  // the index is read as a u32
    }
    (std::make_index_sequence<std::variant_size_v<T>>());
  } else if constexpr (Enumeration<T>) {
    return 5;  // the index may come in any form a u32 takes, minimal or not
  } else if constexpr (!std::is_trivially_copyable_v<T>) {
    return 0;  // it holds a text or a sequence
  } else {
    MaxSizeSum sum;
    // The value exists just so that wire::fields() has something to walk; MaxSizeSum looks at the
    // field types alone.
    T value{};
    wire::fields(sum, value);
    return sum.bounded ? sum.total : 0;
  }
}

// One forward pass over the input. The first failure is kept and ends the input, so that every
// later read fails at once and no partial value is returned.
//
// A record whose largest encoding fits in what remains is read by an unchecked reader, which
// skips the end-of-input tests: each of its reads takes at most the bytes that size allows.
template <bool checked>
class Reader {
 public:
  Reader(const std::uint8_t* next, const std::uint8_t* end) : next_(next), end_(end) {}

  std::optional<DecodeError> error() const { return error_; }
  const std::uint8_t* position() const { return next_; }

  template <class T>
  [[gnu::always_inline]] void operator()(auto, T& value) {
    read(value);
  }

  // Mirrors Writer::write() case by case. Reads return a harmless default after a failure rather
  // than stopping, so callers must look at error() before using the value.
  template <class T>
  [[gnu::always_inline]] void read(T& value) {
    if constexpr (std::same_as<T, std::uint8_t>) {
      value = read_byte();
    } else if constexpr (std::same_as<T, std::int8_t>) {
      value = std::bit_cast<std::int8_t>(read_byte());
    } else if constexpr (std::same_as<T, bool>) {
      value = read_flag(DecodeError::BadBool);
    } else if constexpr (std::same_as<T, std::uint16_t>) {
      // The arguments are the most bytes allowed and the largest last byte. A 16-bit number has
      // two bits left after two groups of seven, hence 0x03; 32 bits leave four and 64 bits leave
      // one.
      value = static_cast<std::uint16_t>(read_varint<3, 0x03>());
    } else if constexpr (std::same_as<T, std::uint32_t>) {
      value = static_cast<std::uint32_t>(read_varint<5, 0x0F>());
    } else if constexpr (std::same_as<T, std::uint64_t>) {
      value = read_varint<10, 0x01>();
    } else if constexpr (std::same_as<T, std::int16_t>) {
      value = unzigzag(static_cast<std::uint16_t>(read_varint<3, 0x03>()));
    } else if constexpr (std::same_as<T, float>) {
      value = read_f32();
    } else if constexpr (std::same_as<T, std::string>) {
      read_text(value);
    } else if constexpr (IsOptional<T>::value) {
      // A tag of 0, or a failed tag, leaves the optional as it was, which is empty in a freshly
      // made value.
      if (read_flag(DecodeError::BadOptionTag)) read(value.emplace());
    } else if constexpr (IsVector<T>::value) {
      read_sequence(value);
    } else if constexpr (IsArray<T>::value) {
      for (auto& element : value) read(element);
    } else if constexpr (IsPair<T>::value) {
      read(value.first);
      read(value.second);
    } else if constexpr (IsVariant<T>::value) {
      read_variant(value, std::make_index_sequence<std::variant_size_v<T>>());
    } else if constexpr (Enumeration<T>) {
      value = static_cast<typename T::Value>(read_index(T::count));
    } else {
      read_record(value);
    }
  }

 private:
  template <class T>
  void read_record(T& value) {
    static_assert(Record<Reader, T>, "no wire form for this type");
    constexpr std::size_t most = max_size<T>();
    if constexpr (checked && most != 0) {
      // A record with a bound of 8 bytes takes the fast way when 8 or more remain. With 7 left it
      // is read with tests, as its actual encoding may still be shorter. Inside the unchecked
      // reader nested records skip this test, because the outer bound includes them.
      if (remaining() >= most) return read_bounded_record(value);
    }
    wire::fields(*this, value);
  }

  // Everything inside is inlined, so that the record's fields read as one straight run.
  template <class T>
  [[gnu::flatten]] void read_bounded_record(T& value) {
    Reader<false> fast(next_, end_);
    wire::fields(fast, value);
    // The position must be copied before the error is passed on: fail() moves next_ to the end,
    // and copying afterwards would reopen the input.
    next_ = fast.position();
    if (auto error = fast.error()) fail(*error);
  }

  [[gnu::noinline]] void fail(DecodeError error) {
    // Later failures are often mere results of the first, so they don't replace it.
    if (!error_) error_ = error;
    // The unchecked reader doesn't jump to the end, as it would then read past it. It goes on
    // within the record's bound, and the checked reader ends the input afterwards.
    if constexpr (checked) next_ = end_;
  }

  std::size_t remaining() const { return static_cast<std::size_t>(end_ - next_); }

  // The reads of single bytes and one-byte varints make up most of a snapshot, so they are
  // forced inline; the rarer longer varints take a call.
  [[gnu::always_inline]] std::uint8_t read_byte() {
    if constexpr (checked) {
      if (next_ == end_) [[unlikely]] {
        fail(DecodeError::InputEnded);
        return 0;
      }
    }
    return *next_++;
  }

  [[gnu::always_inline]] bool read_flag(DecodeError bad) {
    const std::uint8_t byte = read_byte();
    // At the end of the input the byte is 0, so the earlier InputEnded error stands and the flag
    // is false.
    if (byte > 1) [[unlikely]]
      fail(bad);
    return byte == 1;
  }

  template <int limit, std::uint8_t last_max>
  [[gnu::always_inline]] std::uint64_t read_varint() {
    // One-byte and two-byte numbers are handled here. Neither needs the last_max test, because
    // every limit in use is at least 3. An empty input falls through to the long form, which
    // reports the error.
    if ((!checked || next_ != end_) && next_[0] < 0x80) [[likely]]
      return *next_++;
    if ((!checked || remaining() >= 2) && next_[1] < 0x80) {
      // AC 02 gives 0x2C + (2 << 7) = 300.
      const std::uint64_t value = (next_[0] & 0x7Fu) | static_cast<std::uint64_t>(next_[1]) << 7;
      next_ += 2;
      return value;
    }
    return read_long_varint<limit, last_max>();
  }

  // `limit` bytes at most; the last one may carry no bits beyond `last_max`.
  template <int limit, std::uint8_t last_max>
  [[gnu::noinline]] std::uint64_t read_long_varint() {
    // With enough bytes left for the longest form a single test covers them all; the loop below is
    // for numbers close to the end of the input.
    if (!checked || remaining() >= limit) return read_varint_in_bounds<limit, last_max>();
    std::uint64_t value = 0;
    for (int i = 0; i < limit; ++i) {
      const std::uint8_t byte = read_byte();
      if (error_) return 0;
      // Rejects both surplus bits and a continuation mark on the last byte. For 16 bits FF FF 03
      // is 65535, while FF FF 04 is a bad varint.
      if (i == limit - 1 && byte > last_max) {
        fail(DecodeError::BadVarint);
        return 0;
      }
      value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
      if (byte < 0x80) return value;
    }
    return value;  // unreachable: the last byte is checked above
  }

  // The same with all `limit` bytes known to be there.
  template <int limit, std::uint8_t last_max>
  std::uint64_t read_varint_in_bounds() {
    std::uint64_t value = 0;
#pragma GCC unroll 10
    for (int i = 0; i < limit - 1; ++i) {
      const std::uint8_t byte = next_[i];
      value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
      if (byte < 0x80) {
        // next_ moves once, when the length is known, so the bytes are indexed from a fixed start
        // until then.
        next_ += i + 1;
        return value;
      }
    }
    const std::uint8_t last = next_[limit - 1];
    // Moves on before a possible failure, so the unchecked reader has used exactly `limit` bytes,
    // which its size bound allows for.
    next_ += limit;
    if (last > last_max) {
      fail(DecodeError::BadVarint);
      return 0;
    }
    // The last byte needs no mask, since the test above has ruled out its top bit.
    return value | static_cast<std::uint64_t>(last) << (7 * (limit - 1));
  }

  // A failed read yields 0, which every enumeration has, so only the range needs a check.
  [[gnu::always_inline]] std::uint32_t read_index(std::uint32_t count) {
    const auto index = static_cast<std::uint32_t>(read_varint<5, 0x0F>());
    // Indexes run from 0 to count - 1, so a value equal to count is already refused.
    if (index >= count) [[unlikely]] {
      fail(DecodeError::InvalidValue);
      return 0;
    }
    return index;
  }

  // Undoes Writer::zigzag(): the lowest bit selects whether the rest is inverted, so 3 becomes 1 ^
  // -1 = -2.
  static std::int16_t unzigzag(std::uint16_t n) {
    return static_cast<std::int16_t>((n >> 1) ^ -(n & 1));
  }

  [[gnu::always_inline]] float read_f32() {
    if constexpr (checked) {
      // All four bytes are tested for at once, so a float cut short is reported as InputEnded
      // without using up part of it.
      if (remaining() < 4) [[unlikely]] {
        fail(DecodeError::InputEnded);
        return 0.0f;
      }
    }
    const std::uint32_t bits =
        static_cast<std::uint32_t>(next_[0]) | static_cast<std::uint32_t>(next_[1]) << 8 |
        static_cast<std::uint32_t>(next_[2]) << 16 | static_cast<std::uint32_t>(next_[3]) << 24;
    next_ += 4;
    return std::bit_cast<float>(bits);
  }

  void read_text(std::string& text) {
    // Holds because max_size() gives 0 for texts, which keeps records containing them away from
    // the unchecked reader.
    static_assert(checked, "texts are read with end-of-input tests");
    const std::uint64_t length = read_varint<10, 0x01>();
    if (error_) return;
    // The length must be compared before the view below is formed, or the UTF-8 test would run
    // past the input.
    if (length > remaining()) return fail(DecodeError::InputEnded);
    if (!unicode::well_formed_utf8({reinterpret_cast<const char*>(next_), length}))
      return fail(DecodeError::BadUtf8);
    text.assign(reinterpret_cast<const char*>(next_), length);
    next_ += length;
  }

  template <class T>
  void read_sequence(std::vector<T>& elements) {
    static_assert(checked, "sequences are read with end-of-input tests");
    const std::uint64_t count = read_varint<10, 0x01>();
    if (error_) return;
    // Every element takes at least one byte, so a count beyond the input cannot be honest.
    if (count <= remaining()) {
      // Caps the space reserved up front, not the number of elements: for 8-byte elements at most
      // 131072 are reserved, and a longer sequence grows as it is read.
      elements.reserve(std::min<std::uint64_t>(count, max_reservation_bytes / sizeof(T)));
    }
    // Elements are built apart and moved in: emplace_back() would zero each one before its
    // constructor runs, which costs more than the move.
    for (std::uint64_t i = 0; i < count && !error_; ++i) {
      T element;
      read(element);
      // An element whose read failed is added too; that does no harm, because decode() drops the
      // whole value on an error.
      elements.push_back(std::move(element));
    }
  }

  template <class V, std::size_t... I>
  void read_variant(V& value, std::index_sequence<I...>) {
    // The fold below stops at the alternative whose position equals the index, creates it in place
    // and reads it. A failed index is 0, so the first alternative is then created while the error
    // stays recorded.
    const std::uint32_t index = read_index(sizeof...(I));
    (void)((index == I && (read(value.template emplace<I>()), true)) || ...);
  }

  // next_ never passes end_ in the checked reader; remaining() relies on that, as its result is
  // unsigned.
  const std::uint8_t* next_;
  const std::uint8_t* end_;
  std::optional<DecodeError> error_;
};

}  // namespace

std::string_view DecodeError::text() const { return error_texts[value_]; }

// Inputs are the one client message sent unreliably; a new kind of message gets the reliable
// ordered channel unless it is named here.
std::uint8_t channel_for(const ClientMessage& message) {
  return std::holds_alternative<client::Inputs>(message) ? unreliable_channel
                                                         : reliable_ordered_channel;
}

std::uint8_t channel_for(const ServerMessage& message) {
  return std::holds_alternative<server::Snapshot>(message) ? unreliable_channel
                                                           : reliable_ordered_channel;
}

std::string_view variant_name(Facing value) { return facing_names[value]; }
// Class brings its own names, so it has no table here.
std::string_view variant_name(Class value) { return value.name(); }
std::string_view variant_name(EquipSlot value) { return slot_names[value]; }
std::string_view variant_name(ChatChannel value) { return chat_names[value]; }
std::string_view variant_name(ShotKind value) { return shot_names[value]; }
std::string_view variant_name(ChestState value) { return chest_names[value]; }
std::string_view variant_name(Ability value) { return ability_names[value]; }

template <class T>
std::vector<std::uint8_t> encode(const T& value) {
  // Counting first gives the exact size, so the vector allocates once and doesn't grow while the
  // second pass fills it.
  SizeSink size;
  Writer(size).write(value);
  std::vector<std::uint8_t> out;
  out.reserve(size.size);
  BufferSink sink{out};
  Writer(sink).write(value);
  return out;
}

// Returns either a complete value or the first error, never a partly read value. Success means
// that a value was read from the start; bytes after it are not looked at.
template <class T>
std::expected<T, DecodeError> decode(std::span<const std::uint8_t> bytes) {
  Reader<true> reader(bytes.data(), bytes.data() + bytes.size());
  T value{};
  reader.read(value);
  if (auto error = reader.error()) return std::unexpected(*error);
  return value;
}

// The templates are defined in this source file, so each type that others encode or decode needs
// an explicit instantiation below; without it their calls would fail to link.
#define SHARED_WIRE_VALUE(T)                                    \
  template std::vector<std::uint8_t> encode<T>(const T& value); \
  template std::expected<T, DecodeError> decode<T>(std::span<const std::uint8_t> bytes);

using OptionalItem = std::optional<ItemKind>;
using Ids = std::vector<std::uint64_t>;

SHARED_WIRE_VALUE(ClientMessage)
SHARED_WIRE_VALUE(ServerMessage)
SHARED_WIRE_VALUE(Input)
SHARED_WIRE_VALUE(PlayerState)
SHARED_WIRE_VALUE(Snapshot)
SHARED_WIRE_VALUE(RosterEntry)
SHARED_WIRE_VALUE(MonsterView)
SHARED_WIRE_VALUE(Telegraph)
SHARED_WIRE_VALUE(AttackShape)
SHARED_WIRE_VALUE(ShotView)
SHARED_WIRE_VALUE(GroundItemView)
SHARED_WIRE_VALUE(ChestView)
SHARED_WIRE_VALUE(BossCountdown)
SHARED_WIRE_VALUE(GameEvent)
SHARED_WIRE_VALUE(Target)
SHARED_WIRE_VALUE(CharacterSheet)
SHARED_WIRE_VALUE(Inventory)
SHARED_WIRE_VALUE(ItemStack)
SHARED_WIRE_VALUE(ActiveQuest)
SHARED_WIRE_VALUE(Vec2)
SHARED_WIRE_VALUE(Facing)
SHARED_WIRE_VALUE(ItemKind)
SHARED_WIRE_VALUE(Skill)
SHARED_WIRE_VALUE(Class)
SHARED_WIRE_VALUE(MonsterKind)
SHARED_WIRE_VALUE(Ability)
SHARED_WIRE_VALUE(EquipSlot)
SHARED_WIRE_VALUE(ChatChannel)
SHARED_WIRE_VALUE(ShotKind)
SHARED_WIRE_VALUE(ChestState)
SHARED_WIRE_VALUE(bool)
SHARED_WIRE_VALUE(std::uint8_t)
SHARED_WIRE_VALUE(std::int8_t)
SHARED_WIRE_VALUE(std::uint16_t)
SHARED_WIRE_VALUE(std::int16_t)
SHARED_WIRE_VALUE(std::uint32_t)
SHARED_WIRE_VALUE(std::uint64_t)
SHARED_WIRE_VALUE(float)
SHARED_WIRE_VALUE(std::string)
SHARED_WIRE_VALUE(OptionalItem)
SHARED_WIRE_VALUE(Ids)

#undef SHARED_WIRE_VALUE

}  // namespace wire
}  // namespace shared
