#include "engine/variant.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <ostream>
#include <stdexcept>

namespace engine {
namespace {

constexpr std::array<std::string_view, 12> type_names = {
    "Nil",
    "bool",
    "int",
    "float",
    "String",
    "Vector2",
    "Dictionary",
    "Array",
    "PackedStringArray",
    "PackedVector2Array",
    "PackedInt32Array",
    "PackedInt64Array",
};

template <class Number>
void append_number(std::string& out, Number value) {
  if constexpr (std::is_floating_point_v<Number>) {
    if (std::isnan(value)) {
      out += "nan";
      return;
    }
    if (std::isinf(value)) {
      out += value < 0 ? "-inf" : "inf";
      return;
    }
  }
  std::array<char, 64> buffer{};
  const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value).ptr;
  const std::string_view digits(buffer.data(), end);
  out += digits;
  // Keeps floats recognisable as floats: 64.0, not 64.
  if (std::is_floating_point_v<Number> && digits.find_first_of(".e") == std::string_view::npos) {
    out += ".0";
  }
}

void append_quoted(std::string& out, const std::string& text) {
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          constexpr char hex[] = "0123456789abcdef";
          out += "\\u00";
          out += hex[(c >> 4) & 0xf];
          out += hex[c & 0xf];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void append_text(std::string& out, const Variant& value);

template <class Items, class AppendItem>
void append_list(std::string& out, const Items& items, AppendItem append_item) {
  out += '[';
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += ", ";
    first = false;
    append_item(item);
  }
  out += ']';
}

void append_vector2(std::string& out, Vector2 v) {
  out += "Vector2(";
  append_number(out, v.x);
  out += ", ";
  append_number(out, v.y);
  out += ')';
}

template <class Packed, class AppendItem>
void append_packed(std::string& out, std::string_view name, const Packed& items,
                   AppendItem append_item) {
  out += name;
  out += '(';
  append_list(out, items, append_item);
  out += ')';
}

void append_dictionary(std::string& out, const Dictionary& dictionary) {
  out += '{';
  bool first = true;
  for (const auto& entry : dictionary) {
    if (!first) out += ", ";
    first = false;
    append_text(out, entry.key);
    out += ": ";
    append_text(out, entry.value);
  }
  out += '}';
}

void append_array(std::string& out, const Array& array) {
  const auto append_item = [&](const Variant& item) { append_text(out, item); };
  if (!array.is_typed()) {
    append_list(out, array, append_item);
    return;
  }
  out += "Array[";
  out += type_name(array.element_type());
  out += "](";
  append_list(out, array, append_item);
  out += ')';
}

void append_text(std::string& out, const Variant& value) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          out += "null";
        } else if constexpr (std::is_same_v<T, bool>) {
          out += v ? "true" : "false";
        } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, double>) {
          append_number(out, v);
        } else if constexpr (std::is_same_v<T, String>) {
          append_quoted(out, v.utf8());
        } else if constexpr (std::is_same_v<T, Vector2>) {
          append_vector2(out, v);
        } else if constexpr (std::is_same_v<T, Dictionary>) {
          append_dictionary(out, v);
        } else if constexpr (std::is_same_v<T, Array>) {
          append_array(out, v);
        } else if constexpr (std::is_same_v<T, PackedStringArray>) {
          append_packed(out, "PackedStringArray", v,
                        [&](const String& s) { append_quoted(out, s.utf8()); });
        } else if constexpr (std::is_same_v<T, PackedVector2Array>) {
          append_packed(out, "PackedVector2Array", v, [&](Vector2 p) { append_vector2(out, p); });
        } else if constexpr (std::is_same_v<T, PackedInt32Array>) {
          append_packed(out, "PackedInt32Array", v, [&](std::int32_t n) { append_number(out, n); });
        } else {
          static_assert(std::is_same_v<T, PackedInt64Array>);
          append_packed(out, "PackedInt64Array", v, [&](std::int64_t n) { append_number(out, n); });
        }
      },
      value.storage());
}

}  // namespace

std::string_view type_name(VariantType type) {
  const auto index = static_cast<std::size_t>(type);
  return index < type_names.size() ? type_names[index] : "?";
}

Dictionary::Dictionary() = default;
Dictionary::Dictionary(const Dictionary&) = default;
Dictionary::Dictionary(Dictionary&&) noexcept = default;
Dictionary& Dictionary::operator=(const Dictionary&) = default;
Dictionary& Dictionary::operator=(Dictionary&&) noexcept = default;
Dictionary::~Dictionary() = default;

bool Dictionary::has(const Variant& key) const { return find(key) != nullptr; }

namespace {

// FNV-1a: the keys are short names, where it beats a general-purpose string hash.
std::size_t hash_text(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return static_cast<std::size_t>(hash);
}

std::size_t hash_key(const Variant& key) {
  const auto type = static_cast<std::size_t>(key.type());
  if (const auto* text = key.get_if<String>()) return hash_text(text->utf8()) ^ type;
  if (const auto* number = key.get_if<std::int64_t>()) {
    return std::hash<std::int64_t>{}(*number) ^ type;
  }
  if (const auto* flag = key.get_if<bool>()) return std::hash<bool>{}(*flag) ^ type;
  // Other keys are rare; their type alone narrows the search.
  return type;
}

}  // namespace

std::size_t Dictionary::position_of(const Variant& key, std::size_t hash) const {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].key_hash == hash && entries_[i].key == key) return i;
  }
  return entries_.size();
}

const Variant* Dictionary::find(const Variant& key) const {
  const auto at = position_of(key, hash_key(key));
  return at == entries_.size() ? nullptr : &entries_[at].value;
}

Variant* Dictionary::find(const Variant& key) {
  return const_cast<Variant*>(std::as_const(*this).find(key));
}

void Dictionary::set(Variant key, Variant value) {
  const auto hash = hash_key(key);
  const auto at = position_of(key, hash);
  if (at != entries_.size()) {
    entries_[at].value = std::move(value);
    return;
  }
  // Most dictionaries the scripts get hold a handful of keys: start with room for them.
  if (entries_.capacity() == 0) reserve(8);
  entries_.emplace_back(std::move(key), std::move(value), hash);
}

bool Dictionary::erase(const Variant& key) {
  const auto at = position_of(key, hash_key(key));
  if (at == entries_.size()) return false;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
  return true;
}

void Dictionary::reserve(std::size_t entries) { entries_.reserve(entries); }

bool operator==(const Dictionary& a, const Dictionary& b) { return a.entries_ == b.entries_; }

Array::Array() = default;
Array::Array(VariantType element_type) : element_type_(element_type) {}
Array::Array(const Array&) = default;
Array::Array(Array&&) noexcept = default;
Array& Array::operator=(const Array&) = default;
Array& Array::operator=(Array&&) noexcept = default;
Array::~Array() = default;

void Array::push_back(Variant item) {
  if (is_typed() && item.type() != element_type_) {
    throw std::invalid_argument("cannot add " + std::string(type_name(item.type())) + " to Array[" +
                                std::string(type_name(element_type_)) + "]");
  }
  items_.push_back(std::move(item));
}

bool operator==(const Array& a, const Array& b) {
  return a.element_type_ == b.element_type_ && a.items_ == b.items_;
}

std::string to_text(const Variant& value) {
  std::string out;
  append_text(out, value);
  return out;
}

std::ostream& operator<<(std::ostream& out, const Variant& value) { return out << to_text(value); }

}  // namespace engine
