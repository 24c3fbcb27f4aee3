/*
 * Writes a Variant as text that shows its type as well as its value: strings are quoted, floats
 * keep a point or an exponent, and packed and typed arrays carry their type name. to_text starts
 * an empty string and append_text adds to it by type; the array and dictionary writers call
 * append_text again for their entries, so nested values land in the same string in reading order.
 */
#include <array>
#include <charconv>
#include <cmath>
#include <ostream>

#include "engine/variant.hpp"

namespace engine {
namespace {

template <class Number>
void append_number(std::string& out, Number value) {
  if constexpr (std::is_floating_point_v<Number>) {
    // NaN and the infinities leave early because their text has neither a point nor an e, and the
    // float rule at the end would turn them into nan.0 and inf.0.
    if (std::isnan(value)) {
      out += "nan";
      return;
    }
    if (std::isinf(value)) {
      out += value < 0 ? "-inf" : "inf";
      return;
    }
  }
  // to_chars writes the shortest digits that read back as the same value; 64 bytes hold any double
  // or 64-bit integer, which is why the end pointer is all that is taken from the result.
  std::array<char, 64> buffer{};
  const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value).ptr;
  const std::string_view digits(buffer.data(), end);
  out += digits;
  // Keeps floats recognisable as floats: 64.0, not 64.
  if (std::is_floating_point_v<Number> && digits.find_first_of(".e") == std::string_view::npos) {
    // 1e+20 is left alone because its e already marks it as a float.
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

// Declared ahead because the dictionary and array writers below call it for their entries.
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
    // Keys go through append_text too, so the key 1 and the key "1" stay distinct in the text.
    append_text(out, entry.key);
    out += ": ";
    append_text(out, entry.value);
  }
  out += '}';
}

void append_array(std::string& out, const Array& array) {
  const auto append_item = [&](const Variant& item) { append_text(out, item); };
  // An untyped array is a bare list, [1, 2]; one typed as int reads Array[int]([1, 2]).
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
  switch (value.type()) {
    case VariantType::Nil:
      out += "null";
      return;
    case VariantType::Bool:
      // Each as<> in this switch is dereferenced unchecked because the case has just matched the
      // type it asks for.
      out += *value.as<bool>() ? "true" : "false";
      return;
    case VariantType::Int:
      append_number(out, *value.as<std::int64_t>());
      return;
    case VariantType::Float:
      append_number(out, *value.as<double>());
      return;
    case VariantType::String:
      append_quoted(out, value.as<String>()->utf8());
      return;
    case VariantType::Vector2:
      append_vector2(out, *value.as<Vector2>());
      return;
    case VariantType::Dictionary:
      append_dictionary(out, *value.as<Dictionary>());
      return;
    case VariantType::Array:
      append_array(out, *value.as<Array>());
      return;
    case VariantType::PackedStringArray:
      append_packed(out, "PackedStringArray", *value.as<PackedStringArray>(),
                    [&](const String& s) { append_quoted(out, s.utf8()); });
      return;
    case VariantType::PackedVector2Array:
      append_packed(out, "PackedVector2Array", *value.as<PackedVector2Array>(),
                    [&](Vector2 p) { append_vector2(out, p); });
      return;
    case VariantType::PackedInt32Array:
      append_packed(out, "PackedInt32Array", *value.as<PackedInt32Array>(),
                    [&](std::int32_t n) { append_number(out, n); });
      return;
    case VariantType::PackedInt64Array:
      append_packed(out, "PackedInt64Array", *value.as<PackedInt64Array>(),
                    [&](std::int64_t n) { append_number(out, n); });
      return;
    case VariantType::StringName:
    case VariantType::NodePath:
    case VariantType::Object:
      // The type alone is shown, so two different names give the same text.
      out += '<';
      out += type_name(value.type());
      out += '>';
      return;
    default:
      // A type this binding does not read: named, so a failure message still says what it was.
      out += "<type ";
      out += std::to_string(static_cast<int>(value.type()));
      out += '>';
      return;
  }
}

}  // namespace

std::string to_text(const Variant& value) {
  std::string out;
  append_text(out, value);
  return out;
}

std::ostream& operator<<(std::ostream& out, const Variant& value) { return out << to_text(value); }

}  // namespace engine
