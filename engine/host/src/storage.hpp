#pragma once

// The host's own storage for engine values, at the engine's sizes: each class below is laid out
// exactly as the bytes an extension holds for that type, so the interface functions build, copy
// and destroy them in place. Reference counts are plain counters: everything runs on one thread.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/interface.hpp"

namespace engine::hosted {

using api::Type;

// Live storage blocks of each kind, for tests that prove nothing leaks or is shared by mistake.
struct Counts {
  std::size_t strings = 0;
  std::size_t names = 0;
  std::size_t dictionaries = 0;
  std::size_t arrays = 0;
  std::size_t packed = 0;
};
Counts& counts();

// Text as code points. Shared and never changed in place, so copies cost one count.
class Str {
 public:
  Str() = default;
  explicit Str(std::u32string text);
  Str(const Str& other) : rep_(other.rep_) { retain(); }
  Str(Str&& other) noexcept : rep_(std::exchange(other.rep_, nullptr)) {}
  Str& operator=(const Str& other);
  Str& operator=(Str&& other) noexcept;
  ~Str() { release(); }

  static Str from_utf8(std::string_view utf8);
  std::string utf8() const;
  const std::u32string& text() const;
  // The code points of this value alone, for writing in place.
  std::u32string& writable();
  bool empty() const { return text().empty(); }
  std::size_t users() const;

  friend bool operator==(const Str& a, const Str& b) { return a.text() == b.text(); }

 private:
  struct Rep;
  void retain();
  void release();
  Rep* rep_ = nullptr;
};

// An interned name: one entry per text, so equal names hold equal bytes. The empty name is null.
class Name {
 public:
  Name() = default;
  explicit Name(std::string_view utf8);
  Name(const Name& other) : rep_(other.rep_) { retain(); }
  Name(Name&& other) noexcept : rep_(std::exchange(other.rep_, nullptr)) {}
  Name& operator=(const Name& other);
  Name& operator=(Name&& other) noexcept;
  ~Name() { release(); }

  const std::string& utf8() const;
  const std::u32string& text() const;
  std::size_t users() const;

  friend bool operator==(const Name& a, const Name& b) { return a.rep_ == b.rep_; }

  struct Rep;

 private:
  void retain();
  void release();
  Rep* rep_ = nullptr;
};

struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};

class Var;
class Dict;
class Arr;
struct ObjectRep;

// A shared block with a count of users. Null stands for a fresh empty block made on first write,
// so that zeroed bytes read as a valid empty value.
template <class Payload>
class Shared {
 public:
  Shared() = default;
  Shared(const Shared& other) : rep_(other.rep_) { retain(); }
  Shared(Shared&& other) noexcept : rep_(std::exchange(other.rep_, nullptr)) {}
  Shared& operator=(const Shared& other) {
    Shared copy(other);
    std::swap(rep_, copy.rep_);
    return *this;
  }
  Shared& operator=(Shared&& other) noexcept {
    std::swap(rep_, other.rep_);
    return *this;
  }
  ~Shared() { release(); }

  const Payload* get() const { return rep_ ? &rep_->payload : nullptr; }
  Payload& write();
  std::size_t users() const { return rep_ ? rep_->users : 0; }
  bool same(const Shared& other) const { return rep_ == other.rep_; }
  // Gives this handle a block of its own when it shares one (copy on write).
  void detach();

 private:
  struct Rep {
    std::size_t users = 1;
    Payload payload;
  };
  void retain() {
    if (rep_) ++rep_->users;
  }
  void release();
  Rep* rep_ = nullptr;
};

// Keys in insertion order; String and StringName keys are one kind (a StringName key is kept as
// a String, as the engine does). A value stays where it is while keys are added, as in the
// engine, so a pointer to it outlives later insertions.
struct DictPayload {
  DictPayload();
  DictPayload(const DictPayload& other);
  ~DictPayload();
  struct Entry;
  std::deque<Entry> entries;
  // Open addressing by key hash (position + 1, 0 for a free slot), kept only for dictionaries too
  // big to search in a line.
  std::vector<std::uint32_t> slots;
  int slot_bits = 0;

  Entry* find(const Var& key) const;
  Var& insert(const Var& key);
  bool erase(const Var& key);

 private:
  std::size_t position(const Var& key, std::uint64_t hash) const;
  std::size_t first_slot(std::uint64_t hash) const;
  void place(std::size_t position);
  void rebuild_index();
};

// A reference to shared entries: copies see each other's changes.
class Dict {
 public:
  Dict();
  std::size_t size() const;
  const Var* find(const Var& key) const;
  Var& at(const Var& key);  // inserts nil when missing
  bool erase(const Var& key);
  Arr keys() const;
  std::size_t users() const { return shared_.users(); }
  bool same(const Dict& other) const { return shared_.same(other.shared_); }
  const DictPayload* payload() const { return shared_.get(); }

 private:
  Shared<DictPayload> shared_;
};

struct ArrPayload;

class Arr {
 public:
  Arr();
  std::size_t size() const;
  const Var* at(std::size_t index) const;
  Var* at(std::size_t index);
  Type element_type() const;
  const Name& element_class() const;
  // False, with the engine's error printed, for an element a typed array refuses.
  bool push_back(const Var& item);
  void push_back_unchecked(Var item);
  // The engine's checks: only an empty, unshared, untyped array becomes typed.
  bool set_typed(Type type, const Name& class_name);
  std::size_t users() const;
  bool same(const Arr& other) const { return shared_.same(other.shared_); }
  const ArrPayload* payload() const { return shared_.get(); }

 private:
  Shared<ArrPayload> shared_;
};

// Packed arrays: 8 bytes the engine keeps for itself, then the copy-on-write block.
template <class T>
class Packed {
 public:
  std::size_t size() const { return shared_.get() ? shared_.get()->size() : 0; }
  const T* at(std::size_t index) const {
    return index < size() ? &(*shared_.get())[index] : nullptr;
  }
  T* at_for_write(std::size_t index) {
    if (index >= size()) return nullptr;
    shared_.detach();
    return &shared_.write()[index];
  }
  void push_back(T item) {
    shared_.detach();
    shared_.write().push_back(std::move(item));
  }
  void resize(std::size_t size) {
    shared_.detach();
    shared_.write().resize(size);
  }
  std::size_t users() const { return shared_.users(); }
  bool same(const Packed& other) const { return shared_.same(other.shared_); }
  friend bool operator==(const Packed& a, const Packed& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!(*a.at(i) == *b.at(i))) return false;
    }
    return true;
  }

 private:
  void* reserved_ = nullptr;
  Shared<std::vector<T>> shared_;
};

using PackedStrings = Packed<Str>;
using PackedVec2s = Packed<Vec2>;
using PackedInt32s = Packed<std::int32_t>;
using PackedInt64s = Packed<std::int64_t>;

// An object reference as a Variant holds it: the object and its id.
struct ObjectSlot {
  ObjectRep* object = nullptr;
  std::uint64_t id = 0;
};

// The storage C++ type of an engine type, for the types the host stores.
template <Type T>
struct Storage;
template <>
struct Storage<Type::Bool> {
  using type = api::Bool;
};
template <>
struct Storage<Type::Int> {
  using type = std::int64_t;
};
template <>
struct Storage<Type::Float> {
  using type = double;
};
template <>
struct Storage<Type::String> {
  using type = Str;
};
template <>
struct Storage<Type::Vector2> {
  using type = Vec2;
};
template <>
struct Storage<Type::StringName> {
  using type = Name;
};
template <>
struct Storage<Type::Object> {
  using type = ObjectRep*;
};
template <>
struct Storage<Type::Dictionary> {
  using type = Dict;
};
template <>
struct Storage<Type::Array> {
  using type = Arr;
};
template <>
struct Storage<Type::PackedInt32Array> {
  using type = PackedInt32s;
};
template <>
struct Storage<Type::PackedInt64Array> {
  using type = PackedInt64s;
};
template <>
struct Storage<Type::PackedStringArray> {
  using type = PackedStrings;
};
template <>
struct Storage<Type::PackedVector2Array> {
  using type = PackedVec2s;
};

// Whether the host stores values of this type at all.
bool stored(Type type);
// The engine's name of a type: "int", "String", "PackedStringArray", ...
std::string_view type_name(Type type);
std::string_view type_name(std::int32_t type);

// A Variant: the type number, then 16 bytes of payload.
class Var {
 public:
  Var() = default;
  Var(const Var& other);
  Var(Var&& other) noexcept;
  Var& operator=(const Var& other);
  Var& operator=(Var&& other) noexcept;
  ~Var() { reset(); }

  template <Type T>
  static Var of(const typename Storage<T>::type& value) {
    Var v;
    v.type_ = T;
    if constexpr (T == Type::Object) {
      new (v.data_) ObjectSlot{value, 0};
    } else {
      new (v.data_) typename Storage<T>::type(value);
    }
    return v;
  }
  static Var of_bool(bool value) { return of<Type::Bool>(value ? 1 : 0); }
  static Var of_int(std::int64_t value) { return of<Type::Int>(value); }
  static Var of_float(double value) { return of<Type::Float>(value); }
  static Var of_text(std::string_view utf8) { return of<Type::String>(Str::from_utf8(utf8)); }

  Type type() const { return type_; }
  bool is_nil() const { return type_ == Type::Nil; }
  template <Type T>
  auto& as() {
    if constexpr (T == Type::Object) {
      return std::launder(reinterpret_cast<ObjectSlot*>(data_))->object;
    } else {
      return *std::launder(reinterpret_cast<typename Storage<T>::type*>(data_));
    }
  }
  template <Type T>
  const auto& as() const {
    return const_cast<Var*>(this)->as<T>();
  }
  // Where the value of the held type lies, as a pointer call reads it.
  void* payload() { return data_; }
  // The text of a String or StringName.
  const std::u32string* text() const;
  void reset();

  static Var& at(void* pointer) { return *static_cast<Var*>(pointer); }
  static const Var& at(const void* pointer) { return *static_cast<const Var*>(pointer); }

 private:
  Type type_ = Type::Nil;
  std::uint32_t unused_ = 0;
  alignas(8) unsigned char data_[16];
};

static_assert(sizeof(Str) == api::string_size);
static_assert(sizeof(Name) == api::string_name_size);
static_assert(sizeof(Dict) == api::dictionary_size);
static_assert(sizeof(Arr) == api::array_size);
static_assert(sizeof(PackedStrings) == api::packed_array_size);
static_assert(sizeof(Vec2) == api::vector2_size);
static_assert(sizeof(Var) == api::variant_size);

struct DictPayload::Entry {
  Var key;
  Var value;
  std::uint64_t hash = 0;
};

struct ArrPayload {
  std::vector<Var> items;
  Type element_type = Type::Nil;
  Name element_class;
};

// The engine's `==` on two Variants: false in `valid` when the engine has no such comparison.
bool equal(const Var& a, const Var& b, bool& valid);
// The stricter comparison containers use for their elements: the same type and equal value.
bool same_value(const Var& a, const Var& b);

// A short literal for messages: 5, 1.5, "text", Array, ...
std::string describe(const Var& value);

}  // namespace engine::hosted
