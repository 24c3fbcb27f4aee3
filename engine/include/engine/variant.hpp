#pragma once

// The engine's values as C++ handles. Each class is exactly the engine's storage for its type
// (same size, opaque bytes) and is made, read, copied and destroyed only through the interface
// functions fetched by engine::connect, so a pointer the engine passes can be read as one of
// these and a value built here can be handed to the engine as it is.
//
// Copies follow the engine: String and the packed arrays are values (copy on write); Dictionary
// and Array are shared references, so a copy sees the changes made through the original.
//
// Nothing here works before engine::connect and engine::finish_connection have succeeded (in an
// extension, its entry function and its first initialisation level do that; in a program that
// hosts extensions, engine::Host::load does).

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/interface.hpp"

namespace engine {

// Connecting takes two steps, since the engine answers what version it is only once its
// singletons exist, after the entry function has run.
//
// connect fetches the interface functions that every 4.x engine has; false, with the names it
// could not find in `missing`, when the engine lacks one: the extension must then refuse to load.
// finish_connection, once the engine has made its singletons (at the first initialisation level
// the library uses), asks the engine its version and fetches the newest form of each function
// that later engines replaced; false, with what is missing, when it cannot. Nothing else here
// works before both have succeeded.
bool connect(api::GetProcAddress get_proc_address, api::LibraryPtr library,
             std::string* missing = nullptr);
bool finish_connection(std::string* missing = nullptr);
bool connected();
// The library token the engine gave the entry function.
api::LibraryPtr library();

// The engine's numbering of value types; a Variant from the engine may hold any of them.
using VariantType = api::Type;

// The engine's name of a type: "bool", "int", "String", "PackedStringArray", ...
std::string_view type_name(VariantType type);

namespace detail {
// Storage of `Size` bytes at pointer alignment, as the engine lays its values out.
template <std::size_t Size>
struct Opaque {
  alignas(8) unsigned char bytes[Size];
};
// Selects a handle constructor that makes no value, for the binding: the bytes stay zero until
// the engine writes a value into them.
struct Uninitialized {
  explicit Uninitialized() = default;
};
}  // namespace detail

// Text: the engine keeps Unicode code points; UTF-8 goes in and comes out.
class String {
 public:
  String();
  String(const char* text);
  String(std::string_view text);
  String(const std::string& text);
  String(const String& other);
  String(String&& other) noexcept;
  String& operator=(const String& other);
  String& operator=(String&& other) noexcept;
  ~String();

  std::string utf8() const;
  bool empty() const;

  friend bool operator==(const String& a, const String& b);

  // For the binding: storage the engine writes a value into.
  explicit String(detail::Uninitialized) : storage_{} {}
  void* native() { return storage_.bytes; }
  const void* native() const { return storage_.bytes; }

 private:
  detail::Opaque<api::string_size> storage_;
};

// An interned name. Two names of the same text hold the same bytes, so comparing the bytes
// compares the names.
class StringName {
 public:
  explicit StringName(std::string_view text);
  StringName(const StringName& other);
  StringName(StringName&& other) noexcept;
  StringName& operator=(const StringName& other);
  StringName& operator=(StringName&& other) noexcept;
  ~StringName();

  friend bool operator==(const StringName& a, const StringName& b);
  // The name the engine passes as a pointer to its storage.
  bool is(api::ConstStringNamePtr name) const;

  // For the binding: storage the engine writes a value into.
  explicit StringName(detail::Uninitialized) : storage_{} {}
  void* native() { return storage_.bytes; }
  const void* native() const { return storage_.bytes; }

 private:
  detail::Opaque<api::string_name_size> storage_;
};

struct Vector2 {
  float x = 0.0f;
  float y = 0.0f;

  friend bool operator==(const Vector2&, const Vector2&) = default;
};
static_assert(sizeof(Vector2) == api::vector2_size);

namespace detail {
template <class T>
struct PackedTraits;
}

// PackedStringArray, PackedVector2Array, PackedInt32Array and PackedInt64Array.
template <class T>
class PackedArray {
 public:
  using value_type = T;

  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    const_iterator() = default;
    const_iterator(const PackedArray* array, std::size_t index) : array_(array), index_(index) {}
    const T& operator*() const { return (*array_)[index_]; }
    const T* operator->() const { return &(*array_)[index_]; }
    const_iterator& operator++() {
      ++index_;
      return *this;
    }
    const_iterator operator++(int) {
      auto old = *this;
      ++index_;
      return old;
    }
    difference_type operator-(const const_iterator& other) const {
      return static_cast<difference_type>(index_) - static_cast<difference_type>(other.index_);
    }
    friend bool operator==(const const_iterator&, const const_iterator&) = default;

   private:
    const PackedArray* array_ = nullptr;
    std::size_t index_ = 0;
  };

  PackedArray();
  PackedArray(std::initializer_list<T> items);
  template <class Iterator>
  PackedArray(Iterator first, Iterator last) : PackedArray() {
    if constexpr (std::is_base_of_v<std::forward_iterator_tag,
                                    typename std::iterator_traits<Iterator>::iterator_category>) {
      resize(static_cast<std::size_t>(std::distance(first, last)));
      std::size_t i = 0;
      for (; first != last; ++first) set(i++, T(*first));
    } else {
      for (; first != last; ++first) push_back(T(*first));
    }
  }
  PackedArray(const PackedArray& other);
  PackedArray(PackedArray&& other) noexcept;
  PackedArray& operator=(const PackedArray& other);
  PackedArray& operator=(PackedArray&& other) noexcept;
  ~PackedArray();

  std::size_t size() const;
  bool empty() const { return size() == 0; }
  void push_back(const T& item);
  void resize(std::size_t size);
  // Throws std::out_of_range past the end.
  const T& operator[](std::size_t index) const;
  void set(std::size_t index, const T& item);

  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size()); }

  friend bool operator==(const PackedArray& a, const PackedArray& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!(a[i] == b[i])) return false;
    }
    return true;
  }

  // For the binding: storage the engine writes a value into.
  explicit PackedArray(detail::Uninitialized) : storage_{} {}
  void* native() { return storage_.bytes; }
  const void* native() const { return storage_.bytes; }

 private:
  detail::Opaque<api::packed_array_size> storage_;
};

extern template class PackedArray<String>;
extern template class PackedArray<Vector2>;
extern template class PackedArray<std::int32_t>;
extern template class PackedArray<std::int64_t>;

using PackedStringArray = PackedArray<String>;
using PackedVector2Array = PackedArray<Vector2>;
using PackedInt32Array = PackedArray<std::int32_t>;
using PackedInt64Array = PackedArray<std::int64_t>;

class Variant;
class Array;

// Keys of any type, in insertion order. A shared reference: copies see the same entries.
class Dictionary {
 public:
  struct Entry;
  class const_iterator;

  Dictionary();
  Dictionary(const Dictionary& other);
  Dictionary(Dictionary&& other) noexcept;
  Dictionary& operator=(const Dictionary& other);
  Dictionary& operator=(Dictionary&& other) noexcept;
  ~Dictionary();

  std::size_t size() const;
  bool empty() const { return size() == 0; }
  bool has(const Variant& key) const;
  // The value of `key`, or nullptr; valid until the dictionary changes.
  const Variant* find(const Variant& key) const;
  // An existing key keeps its place; a new one goes to the end.
  void set(const Variant& key, const Variant& value);
  void set(const Variant& key, Variant&& value);
  bool erase(const Variant& key);
  // Kept for callers that know how much they add; the engine sizes its own storage.
  void reserve(std::size_t) {}

  // The keys in order.
  Array keys() const;
  // Copies of the entries in order (copies of shared values still share).
  std::vector<Entry> entries() const;
  const_iterator begin() const;
  const_iterator end() const;

  // Equal when both hold the same keys with equal values.
  friend bool operator==(const Dictionary& a, const Dictionary& b);

  // For the binding: storage the engine writes a value into.
  explicit Dictionary(detail::Uninitialized) : storage_{} {}
  void* native() { return storage_.bytes; }
  const void* native() const { return storage_.bytes; }

 private:
  detail::Opaque<api::dictionary_size> storage_;
};

// Optionally typed: a typed array holds elements of one type only. A shared reference.
class Array {
 public:
  class const_iterator;

  Array();
  explicit Array(VariantType element_type);
  Array(const Array& other);
  Array(Array&& other) noexcept;
  Array& operator=(const Array& other);
  Array& operator=(Array&& other) noexcept;
  ~Array();

  // VariantType::Nil when untyped.
  VariantType element_type() const;
  bool is_typed() const { return element_type() != VariantType::Nil; }
  std::size_t size() const;
  bool empty() const { return size() == 0; }
  // Throws std::invalid_argument for an element of the wrong type in a typed array.
  void push_back(const Variant& item);
  // Throws std::out_of_range past the end.
  const Variant& operator[](std::size_t index) const;

  const_iterator begin() const;
  const_iterator end() const;

  // Equal when of the same element type with equal elements in the same order.
  friend bool operator==(const Array& a, const Array& b);

  // For the binding: storage the engine writes a value into.
  explicit Array(detail::Uninitialized) : storage_{} {}
  void* native() { return storage_.bytes; }
  const void* native() const { return storage_.bytes; }

 protected:
  // For TypedArray, whose element type the compiler has already checked.
  void push_back_unchecked(const Variant& item);

 private:
  detail::Opaque<api::array_size> storage_;
};

class Variant {
 public:
  Variant();
  Variant(bool value);
  template <std::integral I>
  requires(!std::same_as<I, bool>) Variant(I value)
      : Variant(static_cast<std::int64_t>(value), 0) {}
  Variant(double value);
  Variant(float value) : Variant(static_cast<double>(value)) {}
  Variant(const String& value);
  Variant(const char* value) : Variant(String(value)) {}
  Variant(const std::string& value) : Variant(String(value)) {}
  Variant(std::string_view value) : Variant(String(value)) {}
  Variant(Vector2 value);
  Variant(const Dictionary& value);
  Variant(const Array& value);
  Variant(const PackedStringArray& value);
  Variant(const PackedVector2Array& value);
  Variant(const PackedInt32Array& value);
  Variant(const PackedInt64Array& value);
  Variant(const Variant& other);
  Variant(Variant&& other) noexcept;
  Variant& operator=(const Variant& other);
  Variant& operator=(Variant&& other) noexcept;
  ~Variant();

  VariantType type() const;
  bool is_nil() const { return type() == VariantType::Nil; }

  // The value when the Variant holds exactly type T (std::int64_t, double, bool, String,
  // Vector2, Dictionary, Array, a packed array), else nothing. A Dictionary or Array comes out
  // as a reference to the same shared storage.
  template <class T>
  std::optional<T> as() const;
  // The text of a StringName or NodePath, else nothing.
  std::optional<String> as_text() const;

  // Equal when of the same type and equal value: the int 1 and the float 1.0 differ.
  friend bool operator==(const Variant& a, const Variant& b);

  // For the binding: storage the engine writes a value into.
  explicit Variant(detail::Uninitialized) : storage_{} {}
  void* native() { return storage_.bytes; }
  const void* native() const { return storage_.bytes; }
  // A Variant the engine owns, read in place.
  static const Variant& from_native(api::ConstVariantPtr pointer) {
    return *static_cast<const Variant*>(pointer);
  }
  static Variant& from_native(api::VariantPtr pointer) { return *static_cast<Variant*>(pointer); }

 private:
  Variant(std::int64_t value, int);

  detail::Opaque<api::variant_size> storage_;
};

extern template std::optional<bool> Variant::as<bool>() const;
extern template std::optional<std::int64_t> Variant::as<std::int64_t>() const;
extern template std::optional<double> Variant::as<double>() const;
extern template std::optional<String> Variant::as<String>() const;
extern template std::optional<Vector2> Variant::as<Vector2>() const;
extern template std::optional<Dictionary> Variant::as<Dictionary>() const;
extern template std::optional<Array> Variant::as<Array>() const;
extern template std::optional<PackedStringArray> Variant::as<PackedStringArray>() const;
extern template std::optional<PackedVector2Array> Variant::as<PackedVector2Array>() const;
extern template std::optional<PackedInt32Array> Variant::as<PackedInt32Array>() const;
extern template std::optional<PackedInt64Array> Variant::as<PackedInt64Array>() const;

static_assert(sizeof(String) == api::string_size);
static_assert(sizeof(StringName) == api::string_name_size);
static_assert(sizeof(Dictionary) == api::dictionary_size);
static_assert(sizeof(Array) == api::array_size);
static_assert(sizeof(PackedStringArray) == api::packed_array_size);
static_assert(sizeof(Variant) == api::variant_size);

struct Dictionary::Entry {
  Variant key;
  Variant value;
};

// Walks a dictionary in order; each step yields a copy of the entry.
class Dictionary::const_iterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = Entry;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = Entry;

  const_iterator() = default;
  const_iterator(const Dictionary* dictionary, Array keys, std::size_t index);
  Entry operator*() const;
  const_iterator& operator++() {
    ++index_;
    return *this;
  }
  friend bool operator==(const const_iterator& a, const const_iterator& b) {
    return a.index_ == b.index_;
  }

 private:
  const Dictionary* dictionary_ = nullptr;
  Array keys_;
  std::size_t index_ = 0;
};

class Array::const_iterator {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = Variant;
  using difference_type = std::ptrdiff_t;
  using pointer = const Variant*;
  using reference = const Variant&;

  const_iterator() = default;
  const_iterator(const Array* array, std::size_t index) : array_(array), index_(index) {}
  const Variant& operator*() const { return (*array_)[index_]; }
  const Variant* operator->() const { return &(*array_)[index_]; }
  const_iterator& operator++() {
    ++index_;
    return *this;
  }
  difference_type operator-(const const_iterator& other) const {
    return static_cast<difference_type>(index_) - static_cast<difference_type>(other.index_);
  }
  friend bool operator==(const const_iterator&, const const_iterator&) = default;

 private:
  const Array* array_ = nullptr;
  std::size_t index_ = 0;
};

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
  void push_back(const T& item) { push_back_unchecked(Variant(item)); }
};

// A readable literal form for tools and test failures, e.g. {"hp": 100, "pos": Vector2(1, 2.5)}.
std::string to_text(const Variant& value);
std::ostream& operator<<(std::ostream& out, const Variant& value);

}  // namespace engine
