#pragma once

#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/extension_interface.h"

namespace engine {

enum class VariantType : std::uint8_t {
  Nil = ENGINE_TYPE_NIL,
  Bool = ENGINE_TYPE_BOOL,
  Int = ENGINE_TYPE_INT,
  Float = ENGINE_TYPE_FLOAT,
  String = ENGINE_TYPE_STRING,
  Vector2 = ENGINE_TYPE_VECTOR2,
  Dictionary = ENGINE_TYPE_DICTIONARY,
  Array = ENGINE_TYPE_ARRAY,
  PackedStringArray = ENGINE_TYPE_PACKED_STRING_ARRAY,
  PackedVector2Array = ENGINE_TYPE_PACKED_VECTOR2_ARRAY,
  PackedInt32Array = ENGINE_TYPE_PACKED_INT32_ARRAY,
  PackedInt64Array = ENGINE_TYPE_PACKED_INT64_ARRAY,
};

// The engine's name of a type: "bool", "int", "String", "PackedStringArray", ...
std::string_view type_name(VariantType type);

// UTF-8 text; its characters are Unicode scalar values.
class String {
 public:
  String() = default;
  String(const char* text) : utf8_(text) {}
  String(std::string text) : utf8_(std::move(text)) {}
  String(std::string_view text) : utf8_(text) {}

  const std::string& utf8() const { return utf8_; }
  bool empty() const { return utf8_.empty(); }

  friend bool operator==(const String&, const String&) = default;
  friend auto operator<=>(const String&, const String&) = default;

 private:
  std::string utf8_;
};

struct Vector2 {
  float x = 0.0f;
  float y = 0.0f;

  friend bool operator==(const Vector2&, const Vector2&) = default;
};

using PackedStringArray = std::vector<String>;
using PackedVector2Array = std::vector<Vector2>;
using PackedInt32Array = std::vector<std::int32_t>;
using PackedInt64Array = std::vector<std::int64_t>;

class Variant;

// Keys of any type; iteration follows insertion order. Values, not references: a copy is a copy.
class Dictionary {
 public:
  struct Entry;
  using const_iterator = std::vector<Entry>::const_iterator;

  // Defined where Entry is complete.
  Dictionary();
  Dictionary(const Dictionary&);
  Dictionary(Dictionary&&) noexcept;
  Dictionary& operator=(const Dictionary&);
  Dictionary& operator=(Dictionary&&) noexcept;
  ~Dictionary();

  std::size_t size() const;
  bool empty() const;
  bool has(const Variant& key) const;
  const Variant* find(const Variant& key) const;
  Variant* find(const Variant& key);
  // An existing key keeps its place; a new one goes to the end.
  void set(Variant key, Variant value);
  bool erase(const Variant& key);
  void reserve(std::size_t entries);

  const std::vector<Entry>& entries() const { return entries_; }
  const_iterator begin() const;
  const_iterator end() const;

  // Equal when both hold equal entries in the same order.
  friend bool operator==(const Dictionary&, const Dictionary&);

 private:
  std::size_t position_of(const Variant& key, std::size_t hash) const;

  std::vector<Entry> entries_;
};

// Optionally typed: a typed array holds elements of one type only.
class Array {
 public:
  using const_iterator = std::vector<Variant>::const_iterator;

  // Defined where Variant is complete.
  Array();
  explicit Array(VariantType element_type);
  Array(const Array&);
  Array(Array&&) noexcept;
  Array& operator=(const Array&);
  Array& operator=(Array&&) noexcept;
  ~Array();

  VariantType element_type() const { return element_type_; }
  bool is_typed() const { return element_type_ != VariantType::Nil; }
  std::size_t size() const;
  bool empty() const;
  // Throws std::invalid_argument for an element of the wrong type in a typed array.
  void push_back(Variant item);
  const Variant& operator[](std::size_t index) const;

  const_iterator begin() const;
  const_iterator end() const;

  friend bool operator==(const Array&, const Array&);

 private:
  std::vector<Variant> items_;
  VariantType element_type_ = VariantType::Nil;
};

class Variant {
 public:
  // Alternatives in the order of VariantType.
  using Storage =
      std::variant<std::monostate, bool, std::int64_t, double, String, Vector2, Dictionary, Array,
                   PackedStringArray, PackedVector2Array, PackedInt32Array, PackedInt64Array>;

  Variant() = default;
  Variant(bool value) : storage_(value) {}
  template <std::integral I>
  requires(!std::same_as<I, bool>) Variant(I value) : storage_(static_cast<std::int64_t>(value)) {}
  Variant(double value) : storage_(value) {}
  Variant(float value) : storage_(static_cast<double>(value)) {}
  Variant(String value) : storage_(std::move(value)) {}
  Variant(const char* value) : storage_(String(value)) {}
  Variant(std::string value) : storage_(String(std::move(value))) {}
  Variant(std::string_view value) : storage_(String(value)) {}
  Variant(Vector2 value) : storage_(value) {}
  Variant(Dictionary value) : storage_(std::move(value)) {}
  Variant(Array value) : storage_(std::move(value)) {}
  Variant(PackedStringArray value) : storage_(std::move(value)) {}
  Variant(PackedVector2Array value) : storage_(std::move(value)) {}
  Variant(PackedInt32Array value) : storage_(std::move(value)) {}
  Variant(PackedInt64Array value) : storage_(std::move(value)) {}

  VariantType type() const { return static_cast<VariantType>(storage_.index()); }
  bool is_nil() const { return type() == VariantType::Nil; }

  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&storage_);
  }
  template <class T>
  T* get_if() {
    return std::get_if<T>(&storage_);
  }
  const Storage& storage() const { return storage_; }

  // Equal when of the same type and equal value: the int 1 and the float 1.0 differ.
  friend bool operator==(const Variant&, const Variant&) = default;

 private:
  Storage storage_;
};

struct Dictionary::Entry {
  Variant key;
  Variant value;
  // The key's hash: a lookup compares whole keys only where the hashes agree, which keeps the
  // views' many small dictionaries cheap to build. Equal keys have equal hashes.
  std::size_t key_hash = 0;

  friend bool operator==(const Entry&, const Entry&) = default;
};

inline std::size_t Dictionary::size() const { return entries_.size(); }
inline bool Dictionary::empty() const { return entries_.empty(); }
inline Dictionary::const_iterator Dictionary::begin() const { return entries_.begin(); }
inline Dictionary::const_iterator Dictionary::end() const { return entries_.end(); }

inline std::size_t Array::size() const { return items_.size(); }
inline bool Array::empty() const { return items_.empty(); }
inline const Variant& Array::operator[](std::size_t index) const { return items_[index]; }
inline Array::const_iterator Array::begin() const { return items_.begin(); }
inline Array::const_iterator Array::end() const { return items_.end(); }

template <class T>
inline constexpr VariantType variant_type_of = VariantType::Nil;
template <>
inline constexpr VariantType variant_type_of<bool> = VariantType::Bool;
template <>
inline constexpr VariantType variant_type_of<std::int64_t> = VariantType::Int;
template <>
inline constexpr VariantType variant_type_of<double> = VariantType::Float;
template <>
inline constexpr VariantType variant_type_of<String> = VariantType::String;
template <>
inline constexpr VariantType variant_type_of<Vector2> = VariantType::Vector2;
template <>
inline constexpr VariantType variant_type_of<Dictionary> = VariantType::Dictionary;
template <>
inline constexpr VariantType variant_type_of<Array> = VariantType::Array;
template <>
inline constexpr VariantType variant_type_of<PackedStringArray> = VariantType::PackedStringArray;
template <>
inline constexpr VariantType variant_type_of<PackedVector2Array> = VariantType::PackedVector2Array;
template <>
inline constexpr VariantType variant_type_of<PackedInt32Array> = VariantType::PackedInt32Array;
template <>
inline constexpr VariantType variant_type_of<PackedInt64Array> = VariantType::PackedInt64Array;

// An Array typed to hold T: what the engine writes as Array[T].
template <class T>
class TypedArray : public Array {
 public:
  static_assert(variant_type_of<T> != VariantType::Nil, "not an element type");

  TypedArray() : Array(variant_type_of<T>) {}
  void push_back(T item) { Array::push_back(Variant(std::move(item))); }
};

// A readable literal form for tools and test failures, e.g. {"hp": 100, "pos": Vector2(1, 2.5)}.
std::string to_text(const Variant& value);
std::ostream& operator<<(std::ostream& out, const Variant& value);

}  // namespace engine
