/*
 * Keeps text, names, dictionaries, arrays and packed arrays in heap blocks that count their users,
 * and wraps any one of them in a tagged value. Copying a handle adds a user, and dropping the last
 * one frees the block and lowers the matching live counter. Dictionaries and arrays write straight
 * into the shared block, while text and packed arrays first take a block of their own. Dictionary
 * lookup rests on hashing and strict comparison agreeing: two keys that match must also hash
 * alike. A null handle reads as empty throughout, so readers check for a block before using it.
 */
#include "storage.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>

#include "runtime.hpp"
#include "utf8.hpp"

namespace engine::hosted {

// The one set of counters that every block in this code is counted in. Each `new` of a block must
// be paired with an increment here and each `delete` with a decrement, or the totals drift.
Counts& counts() {
  static Counts live;
  return live;
}

namespace {

// Picks the counter at compile time from the payload type. All the vector payloads share `packed`,
// so a new kind of payload also lands there unless it gets a branch of its own.
template <class Payload>
std::size_t& count_of() {
  if constexpr (std::is_same_v<Payload, DictPayload>) {
    return counts().dictionaries;
  } else if constexpr (std::is_same_v<Payload, ArrPayload>) {
    return counts().arrays;
  } else {
    return counts().packed;
  }
}

}  // namespace

struct Str::Rep {
  std::size_t users = 1;
  std::u32string text;
};

// Empty text allocates nothing and stays null, so it is not counted and `users()` gives 0 for it.
Str::Str(std::u32string text) {
  if (text.empty()) return;
  rep_ = new Rep{1, std::move(text)};
  ++counts().strings;
}

// Copy and swap: the new block gains its user before the old one loses it, so assigning a value to
// itself cannot free the block midway. The old block is released when `copy` goes out of scope.
Str& Str::operator=(const Str& other) {
  Str copy(other);
  std::swap(rep_, copy.rep_);
  return *this;
}

// Swapping hands the old block to `other`, so it is released when `other` is destroyed or
// reassigned, not here.
Str& Str::operator=(Str&& other) noexcept {
  std::swap(rep_, other.rep_);
  return *this;
}

void Str::retain() {
  if (rep_) ++rep_->users;
}

// Gives up this handle's share and leaves it null, so a second call does nothing. The block is
// deleted only when the count reaches 0.
void Str::release() {
  if (rep_ && --rep_->users == 0) {
    delete rep_;
    --counts().strings;
  }
  rep_ = nullptr;
}

Str Str::from_utf8(std::string_view utf8) { return Str(utf8::decode(utf8)); }

std::string Str::utf8() const { return utf8::encode(text()); }

const std::u32string& Str::text() const {
  static const std::u32string empty;
  return rep_ ? rep_->text : empty;
}

// Makes sure this handle is the sole user before handing out its text. A null handle gets a new
// empty block, so afterwards `users()` can be 1 while the text is still empty. The reference must
// not be kept across a copy of this value, because the copy would share the block and see later
// writes.
std::u32string& Str::writable() {
  if (!rep_) {
    rep_ = new Rep{1, {}};
    ++counts().strings;
  } else if (rep_->users > 1) {
    // The text is copied while the old block is still held. With 3 users, the old block goes down
    // to 2 and this handle moves to a new block with 1.
    Rep* own = new Rep{1, rep_->text};
    ++counts().strings;
    release();
    rep_ = own;
  }
  return rep_->text;
}

std::size_t Str::users() const { return rep_ ? rep_->users : 0; }

// Holds both encodings, so either can be returned by reference without converting. `utf8` is also
// the key under which the block is found in the intern table.
struct Name::Rep {
  std::size_t users = 1;
  std::string utf8;
  std::u32string text;
};

namespace {

// The table's pointers do not count as users. An entry therefore has to be removed when its block
// is deleted, or a later lookup would find a dangling pointer.
std::unordered_map<std::string, Name::Rep*>& interned() {
  static std::unordered_map<std::string, Name::Rep*> names;
  return names;
}

}  // namespace

// Finds or creates the single block for this text. Since equal texts share a block, names can be
// compared by pointer alone.
Name::Name(std::string_view utf8) {
  std::u32string text = utf8::decode(utf8);
  if (text.empty()) return;
  // The key is encoded again from the decoded text instead of taken from the input, so inputs that
  // decode to the same code points meet in one entry.
  std::string key = utf8::encode(text);
  auto& names = interned();
  if (const auto found = names.find(key); found != names.end()) {
    rep_ = found->second;
    ++rep_->users;
    return;
  }
  rep_ = new Rep{1, key, std::move(text)};
  names.emplace(std::move(key), rep_);
  ++counts().names;
}

Name& Name::operator=(const Name& other) {
  Name copy(other);
  std::swap(rep_, copy.rep_);
  return *this;
}

Name& Name::operator=(Name&& other) noexcept {
  std::swap(rep_, other.rep_);
  return *this;
}

void Name::retain() {
  if (rep_) ++rep_->users;
}

// The last user also takes the name out of the table, so making the same name later builds a new
// block.
void Name::release() {
  if (rep_ && --rep_->users == 0) {
    // Must come before the delete, since the key is read from the block itself.
    interned().erase(rep_->utf8);
    delete rep_;
    --counts().names;
  }
  rep_ = nullptr;
}

const std::string& Name::utf8() const {
  static const std::string empty;
  return rep_ ? rep_->utf8 : empty;
}

const std::u32string& Name::text() const {
  static const std::u32string empty;
  return rep_ ? rep_->text : empty;
}

std::size_t Name::users() const { return rep_ ? rep_->users : 0; }

// Returns the payload for writing, creating an empty block if there is none. It does not separate
// shared users: a change made through it shows in every handle on the block. Callers that need
// copy on write call `detach()` first.
template <class Payload>
Payload& Shared<Payload>::write() {
  if (!rep_) {
    rep_ = new Rep();
    ++count_of<Payload>();
  }
  return rep_->payload;
}

// A null or unshared handle is left as it is. Otherwise the payload is copied and this handle
// leaves the old block, whose count was at least 2 and so cannot reach 0 here.
template <class Payload>
void Shared<Payload>::detach() {
  if (!rep_ || rep_->users == 1) return;
  Rep* copy = new Rep{1, rep_->payload};
  ++count_of<Payload>();
  --rep_->users;
  rep_ = copy;
}

template <class Payload>
void Shared<Payload>::release() {
  if (rep_ && --rep_->users == 0) {
    delete rep_;
    --count_of<Payload>();
  }
  rep_ = nullptr;
}

// These member functions are defined in this source file, so each payload type used elsewhere has
// to be instantiated here or the program will not link.
template class Shared<DictPayload>;
template class Shared<ArrPayload>;
template class Shared<std::vector<Str>>;
template class Shared<std::vector<Vec2>>;
template class Shared<std::vector<std::int32_t>>;
template class Shared<std::vector<std::int64_t>>;

namespace {

bool string_like(Type type) { return type == Type::String || type == Type::StringName; }

std::uint64_t mix(std::uint64_t seed, std::uint64_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// Gives equal doubles equal bits. The two zeros compare equal but differ in their sign bit, and
// NaN has many bit patterns, so both are reduced to one form.
std::uint64_t hash_real(double value) {
  if (value == 0.0) value = 0.0;  // -0.0 and 0.0 are one key
  if (std::isnan(value)) return 0x7ff8000000000000ULL;
  return std::bit_cast<std::uint64_t>(value);
}

// Must give the same hash for any two keys that `keys_match` accepts. String and StringName are
// therefore both seeded with the String type number and hashed by their text. The other types mix
// in their own number, so Int 1 and Float 1.0 start from different seeds.
std::uint64_t hash_key(const Var& key) {
  if (const std::u32string* text = key.text()) {
    return mix(static_cast<std::uint64_t>(Type::String), std::hash<std::u32string>{}(*text));
  }
  const auto type = static_cast<std::uint64_t>(key.type());
  switch (key.type()) {
    case Type::Bool:
      return mix(type, key.as<Type::Bool>());
    case Type::Int:
      return mix(type, static_cast<std::uint64_t>(key.as<Type::Int>()));
    case Type::Float:
      return mix(type, hash_real(key.as<Type::Float>()));
    case Type::Vector2: {
      const Vec2 v = key.as<Type::Vector2>();
      return mix(mix(type, hash_real(v.x)), hash_real(v.y));
    }
    case Type::Object:
      // Objects are keyed by identity, so only the address is hashed.
      return mix(type, reinterpret_cast<std::uintptr_t>(key.as<Type::Object>()));
    default:
      // Containers as keys are rare; equal ones must only land in the same bucket.
      return type;
  }
}

// Apart from the two text types, keys must have the same type: Int 1 and Float 1.0 are two
// separate keys, although `equal` treats them as equal.
bool keys_match(const Var& a, const Var& b) {
  if (string_like(a.type()) && string_like(b.type())) return *a.text() == *b.text();
  return same_value(a, b);
}

// A StringName key is kept as a String key, as the engine does.
Var stored_key(const Var& key) {
  if (key.type() == Type::StringName) return Var::of<Type::String>(Str(*key.text()));
  return key;
}

}  // namespace

DictPayload::DictPayload() = default;

// The index can be copied as it is because slots hold positions in `entries`, not pointers.
DictPayload::DictPayload(const DictPayload& other)
    : entries(other.entries), slots(other.slots), slot_bits(other.slot_bits) {}

DictPayload::~DictPayload() = default;

namespace {

// Up to this many entries a search in a line beats a hash table.
constexpr std::size_t small_dictionary = 16;

}  // namespace

// Multiplies the hash to spread it and keeps the top `slot_bits` bits. With 6 bits the shift is
// 58, giving a slot from 0 to 63. Call it only when there is an index: with `slot_bits` at 0 the
// shift would be by 64, which is undefined.
std::size_t DictPayload::first_slot(std::uint64_t hash) const {
  return static_cast<std::size_t>((hash * 0x9e3779b97f4a7c15ULL) >> (64 - slot_bits));
}

// Returns the index of the matching entry, or `entries.size()` when there is none. The stored hash
// is compared first so that most mismatches avoid a full key comparison.
std::size_t DictPayload::position(const Var& key, std::uint64_t hash) const {
  if (slots.empty()) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].hash == hash && keys_match(entries[i].key, key)) return i;
    }
    return entries.size();
  }
  const std::size_t mask = slots.size() - 1;
  // Probes forward from the home slot, wrapping with the mask, which works because the slot count
  // is a power of two. A free slot proves the key is absent. The loop ends because at least half
  // of the slots are kept free.
  for (std::size_t slot = first_slot(hash); slots[slot] != 0; slot = (slot + 1) & mask) {
    const std::size_t i = slots[slot] - 1;
    if (entries[i].hash == hash && keys_match(entries[i].key, key)) return i;
  }
  return entries.size();
}

// Enters an existing entry in the first free slot of its probe run. The caller must have made sure
// that the key is not indexed yet and that a slot is free.
void DictPayload::place(std::size_t position) {
  const std::size_t mask = slots.size() - 1;
  std::size_t slot = first_slot(entries[position].hash);
  while (slots[slot] != 0) slot = (slot + 1) & mask;
  slots[slot] = static_cast<std::uint32_t>(position + 1);
}

// Rebuilds the index from `entries`, or drops it when they are few enough for a linear search. The
// table has at least 64 slots and at least twice as many slots as entries: 17 entries get 64, and
// 33 get 128 because 66 no longer fits in 64.
void DictPayload::rebuild_index() {
  slots.clear();
  slot_bits = 0;
  if (entries.size() <= small_dictionary) return;
  slot_bits = 6;
  while ((std::size_t{1} << slot_bits) < entries.size() * 2) ++slot_bits;
  slots.assign(std::size_t{1} << slot_bits, 0);
  for (std::size_t i = 0; i < entries.size(); ++i) place(i);
}

// The pointer is null when the key is missing. The entry is writable even though the method is
// const, so callers must not change its key or hash, which would break the index.
DictPayload::Entry* DictPayload::find(const Var& key) const {
  const std::size_t i = position(key, hash_key(key));
  return i < entries.size() ? const_cast<Entry*>(&entries[i]) : nullptr;
}

// Returns the existing value, or appends an entry holding nil and returns that. Appending to a
// deque does not move its elements, so references to earlier values stay valid.
Var& DictPayload::insert(const Var& key) {
  const std::uint64_t hash = hash_key(key);
  if (const std::size_t i = position(key, hash); i < entries.size()) return entries[i].value;
  entries.push_back(Entry{stored_key(key), Var(), hash});
  // Covers both the first index, at the 17th entry, and growth once the table would be more than
  // half full. For instance, the 33rd entry gives 66 > 64 and doubles the table. Otherwise only
  // the new entry is added to an existing index.
  if (entries.size() > small_dictionary && entries.size() * 2 > slots.size()) {
    rebuild_index();
  } else if (!slots.empty()) {
    place(entries.size() - 1);
  }
  return entries.back().value;
}

// Keeps the order of the remaining entries. Unlike insertion, erasing can move entries, so
// pointers to values must not be kept across it.
bool DictPayload::erase(const Var& key) {
  const std::size_t i = position(key, hash_key(key));
  if (i == entries.size()) return false;
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
  // Entries behind the erased one have moved to new positions, so the stored slot numbers are
  // stale. Rebuilding also avoids leaving gaps that would cut a probe run short, at a cost linear
  // in the size.
  rebuild_index();
  return true;
}

// Allocates the block at once so that copies of an empty dictionary share it. Copies of a null
// handle would each create their own block on first write and not see each other's changes.
Dict::Dict() { shared_.write(); }

std::size_t Dict::size() const { return payload() ? payload()->entries.size() : 0; }

const Var* Dict::find(const Var& key) const {
  const auto* entry = payload() ? payload()->find(key) : nullptr;
  return entry ? &entry->value : nullptr;
}

Var& Dict::at(const Var& key) { return shared_.write().insert(key); }

// The check on `payload()` keeps a null dictionary from allocating a block just to find nothing in
// it.
bool Dict::erase(const Var& key) { return payload() && shared_.write().erase(key); }

// Builds a new untyped array in insertion order. Keys added as StringName come out as String,
// because that is how they are stored.
Arr Dict::keys() const {
  Arr keys;
  if (payload()) {
    for (const auto& entry : payload()->entries) keys.push_back_unchecked(entry.key);
  }
  return keys;
}

// Allocated at once for the same reason as in `Dict`: later copies must share one block.
Arr::Arr() { shared_.write(); }

std::size_t Arr::size() const { return payload() ? payload()->items.size() : 0; }

const Var* Arr::at(std::size_t index) const {
  return index < size() ? &payload()->items[index] : nullptr;
}

// Null when out of range. A valid index implies that the block exists, so `write()` does not
// allocate here. Adding elements may reallocate the vector and invalidate the pointer.
Var* Arr::at(std::size_t index) { return index < size() ? &shared_.write().items[index] : nullptr; }

Type Arr::element_type() const { return payload() ? payload()->element_type : Type::Nil; }

const Name& Arr::element_class() const {
  static const Name none;
  return payload() ? payload()->element_class : none;
}

// An untyped array, marked by Nil, takes anything. A typed one takes its own type, and an Object
// array also takes nil as the null object. A refused item leaves the array unchanged.
bool Arr::push_back(const Var& item) {
  const Type wanted = element_type();
  if (wanted == Type::Nil || item.type() == wanted ||
      (wanted == Type::Object && item.type() == Type::Nil)) {
    push_back_unchecked(item);
    return true;
  }
  // The only conversion made: Int 3 is stored in a Float array as 3.0. A Float is not narrowed for
  // an Int array.
  if (wanted == Type::Float && item.type() == Type::Int) {
    push_back_unchecked(Var::of_float(static_cast<double>(item.as<Type::Int>())));
    return true;
  }
  report_error("Attempted to push_back a variable of type '" + std::string(type_name(item.type())) +
                   "' into a TypedArray of type '" + std::string(type_name(wanted)) + "'.",
               "validate");
  return false;
}

void Arr::push_back_unchecked(Var item) { shared_.write().items.push_back(std::move(item)); }

// The first failed check decides which error is reported, and nothing changes on failure. A null
// handle has 0 users and passes, and its block is then created below.
bool Arr::set_typed(Type type, const Name& class_name) {
  if (size() != 0) {
    report_error("Type can only be set when array is empty.", "set_typed");
    return false;
  }
  if (users() > 1) {
    report_error("Type can only be set when array has no more than one user.", "set_typed");
    return false;
  }
  if (element_type() != Type::Nil) {
    report_error("Type can only be set once.", "set_typed");
    return false;
  }
  // An empty name has no block, so a user count other than 0 means that a class name was given.
  if (type != Type::Object && class_name.users() != 0) {
    report_error("Class names can only be set for type OBJECT.", "set_typed");
    return false;
  }
  ArrPayload& payload = shared_.write();
  payload.element_type = type;
  payload.element_class = class_name;
  return true;
}

std::size_t Arr::users() const { return shared_.users(); }

bool stored(Type type) {
  switch (type) {
    case Type::Nil:
    case Type::Bool:
    case Type::Int:
    case Type::Float:
    case Type::String:
    case Type::Vector2:
    case Type::StringName:
    case Type::Object:
    case Type::Dictionary:
    case Type::Array:
    case Type::PackedInt32Array:
    case Type::PackedInt64Array:
    case Type::PackedStringArray:
    case Type::PackedVector2Array:
      return true;
    default:
      return false;
  }
}

// The table is indexed by type number, so its order must follow the numbering of `Type`. The range
// check comes first because the number may come from a caller as a plain integer.
std::string_view type_name(std::int32_t type) {
  static constexpr std::string_view names[api::type_count] = {"Nil",
                                                              "bool",
                                                              "int",
                                                              "float",
                                                              "String",
                                                              "Vector2",
                                                              "Vector2i",
                                                              "Rect2",
                                                              "Rect2i",
                                                              "Vector3",
                                                              "Vector3i",
                                                              "Transform2D",
                                                              "Vector4",
                                                              "Vector4i",
                                                              "Plane",
                                                              "Quaternion",
                                                              "AABB",
                                                              "Basis",
                                                              "Transform3D",
                                                              "Projection",
                                                              "Color",
                                                              "StringName",
                                                              "NodePath",
                                                              "RID",
                                                              "Object",
                                                              "Callable",
                                                              "Signal",
                                                              "Dictionary",
                                                              "Array",
                                                              "PackedByteArray",
                                                              "PackedInt32Array",
                                                              "PackedInt64Array",
                                                              "PackedFloat32Array",
                                                              "PackedFloat64Array",
                                                              "PackedStringArray",
                                                              "PackedVector2Array",
                                                              "PackedVector3Array",
                                                              "PackedColorArray"};
  if (type < 0 || type >= api::type_count) return "<invalid type>";
  return names[type];
}

std::string_view type_name(Type type) { return type_name(static_cast<std::int32_t>(type)); }

// Builds the same kind of value in place, which for shared types adds a user to the block. A type
// that owns a block needs a case here and in `reset`: copying its bytes alone would leave two
// owners with one count.
Var::Var(const Var& other) : type_(other.type_) {
  switch (type_) {
    case Type::String:
      new (data_) Str(other.as<Type::String>());
      break;
    case Type::StringName:
      new (data_) Name(other.as<Type::StringName>());
      break;
    case Type::Dictionary:
      new (data_) Dict(other.as<Type::Dictionary>());
      break;
    case Type::Array:
      new (data_) Arr(other.as<Type::Array>());
      break;
    case Type::PackedInt32Array:
      new (data_) PackedInt32s(other.as<Type::PackedInt32Array>());
      break;
    case Type::PackedInt64Array:
      new (data_) PackedInt64s(other.as<Type::PackedInt64Array>());
      break;
    case Type::PackedStringArray:
      new (data_) PackedStrings(other.as<Type::PackedStringArray>());
      break;
    case Type::PackedVector2Array:
      new (data_) PackedVec2s(other.as<Type::PackedVector2Array>());
      break;
    default:
      std::memcpy(data_, other.data_, sizeof(data_));
      break;
  }
}

Var::Var(Var&& other) noexcept : type_(other.type_) {
  // Every stored kind is a pointer or plain bytes, so moving is copying the bytes.
  std::memcpy(data_, other.data_, sizeof(data_));
  // The source becomes nil so that its destructor does not release the block that now belongs to
  // this value. The user count stays the same.
  other.type_ = Type::Nil;
}

// The copy is made before the old value is dropped, because `other` may lie inside a container
// that only this value keeps alive.
Var& Var::operator=(const Var& other) {
  if (this != &other) {
    Var copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Var& Var::operator=(Var&& other) noexcept {
  if (this != &other) {
    reset();
    type_ = other.type_;
    std::memcpy(data_, other.data_, sizeof(data_));
    other.type_ = Type::Nil;
  }
  return *this;
}

// Runs the destructor of the held type by hand, since the raw bytes do not do it themselves.
// Setting the type to Nil afterwards makes a repeated call do nothing.
void Var::reset() {
  switch (type_) {
    case Type::String:
      as<Type::String>().~Str();
      break;
    case Type::StringName:
      as<Type::StringName>().~Name();
      break;
    case Type::Dictionary:
      as<Type::Dictionary>().~Dict();
      break;
    case Type::Array:
      as<Type::Array>().~Arr();
      break;
    case Type::PackedInt32Array:
      as<Type::PackedInt32Array>().~PackedInt32s();
      break;
    case Type::PackedInt64Array:
      as<Type::PackedInt64Array>().~PackedInt64s();
      break;
    case Type::PackedStringArray:
      as<Type::PackedStringArray>().~PackedStrings();
      break;
    case Type::PackedVector2Array:
      as<Type::PackedVector2Array>().~PackedVec2s();
      break;
    default:
      break;
  }
  type_ = Type::Nil;
}

// Null for every other type, which lets callers test for text and fetch it in one step. The
// pointer refers to the shared block and is good only while that block lives.
const std::u32string* Var::text() const {
  if (type_ == Type::String) return &as<Type::String>().text();
  if (type_ == Type::StringName) return &as<Type::StringName>().text();
  return nullptr;
}

namespace {

// Insertion order does not matter: keys are looked up in `b`, and with equal sizes, finding every
// entry of `a` there is enough.
bool same_entries(const Dict& a, const Dict& b) {
  if (a.same(b)) return true;
  if (a.size() != b.size()) return false;
  // One side may be a null handle and the other an allocated empty block. They count as equal, and
  // returning here avoids dereferencing a null payload.
  if (a.size() == 0) return true;
  for (const auto& entry : a.payload()->entries) {
    const Var* other = b.find(entry.key);
    if (!other || !same_value(entry.value, *other)) return false;
  }
  return true;
}

// Compares in order with the strict rule, so [1] and [1.0] differ even though `equal` accepts 1
// and 1.0 by themselves. The arrays' declared element types are not compared.
bool same_items(const Arr& a, const Arr& b) {
  if (a.same(b)) return true;
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same_value(*a.at(i), *b.at(i))) return false;
  }
  return true;
}

// Equal for the types whose `==` needs no conversion; `handled` false for the others.
bool equal_same_kind(const Var& a, const Var& b, bool& handled) {
  handled = true;
  switch (a.type()) {
    case Type::Nil:
      return true;
    case Type::Bool:
      return a.as<Type::Bool>() == b.as<Type::Bool>();
    case Type::Int:
      return a.as<Type::Int>() == b.as<Type::Int>();
    case Type::Float:
      return a.as<Type::Float>() == b.as<Type::Float>();
    case Type::String:
    case Type::StringName:
      return *a.text() == *b.text();
    case Type::Vector2:
      return a.as<Type::Vector2>() == b.as<Type::Vector2>();
    case Type::Object:
      return a.as<Type::Object>() == b.as<Type::Object>();
    case Type::Dictionary:
      return same_entries(a.as<Type::Dictionary>(), b.as<Type::Dictionary>());
    case Type::Array:
      return same_items(a.as<Type::Array>(), b.as<Type::Array>());
    case Type::PackedInt32Array:
      return a.as<Type::PackedInt32Array>() == b.as<Type::PackedInt32Array>();
    case Type::PackedInt64Array:
      return a.as<Type::PackedInt64Array>() == b.as<Type::PackedInt64Array>();
    case Type::PackedStringArray:
      return a.as<Type::PackedStringArray>() == b.as<Type::PackedStringArray>();
    case Type::PackedVector2Array:
      return a.as<Type::PackedVector2Array>() == b.as<Type::PackedVector2Array>();
    default:
      handled = false;
      return false;
  }
}

// Call only for Int or Float: any other type would have its bytes read as a double.
double number(const Var& v) {
  return v.type() == Type::Int ? static_cast<double>(v.as<Type::Int>()) : v.as<Type::Float>();
}

bool is_number(Type type) { return type == Type::Int || type == Type::Float; }

}  // namespace

// Types without a comparison give false, the same as unequal values. Callers that must tell the
// two apart use `equal`.
bool same_value(const Var& a, const Var& b) {
  if (a.type() != b.type()) return false;
  bool handled = false;
  return equal_same_kind(a, b, handled);
}

// `valid` separates "not equal" from "cannot be compared". Nil may be compared with anything and
// equals only nil, while a String against an Int gives false with `valid` false.
bool equal(const Var& a, const Var& b, bool& valid) {
  valid = true;
  if (a.is_nil() || b.is_nil()) return a.is_nil() && b.is_nil();
  // Only a mixed pair goes through double, where large integers are rounded: Int 9007199254740993
  // equals Float 9007199254740992.0. Two Ints are compared exactly further down.
  if (is_number(a.type()) && is_number(b.type()) && a.type() != b.type()) {
    return number(a) == number(b);
  }
  if (string_like(a.type()) && string_like(b.type())) return *a.text() == *b.text();
  if (a.type() != b.type()) {
    valid = false;
    return false;
  }
  bool handled = false;
  const bool result = equal_same_kind(a, b, handled);
  valid = handled;
  return result;
}

// Text is quoted so that the string "5" can be told from the integer 5 in a message. An array or
// dictionary gives just its type name, not its contents.
std::string describe(const Var& value) {
  switch (value.type()) {
    case Type::Nil:
      return "null";
    case Type::Bool:
      return value.as<Type::Bool>() ? "true" : "false";
    case Type::Int:
      return std::to_string(value.as<Type::Int>());
    case Type::String:
    case Type::StringName:
      return "\"" + utf8::encode(*value.text()) + "\"";
    default:
      return std::string(type_name(value.type()));
  }
}

}  // namespace engine::hosted
