/*
 * Converts between JSON and the engine's Variant values, and cuts a line of text into JSON
 * arguments. `split_arguments` finds where each value ends without judging its contents, and
 * `parse_argument` then parses one piece and converts it. Both conversions walk nested arrays and
 * dictionaries by calling themselves. The trip is not lossless: engine types that JSON lacks
 * become arrays or text, and come back as such.
 */
#include "json_values.hpp"

#include <cctype>
#include <limits>

namespace engine_host_tool {
namespace {

using engine::Variant;

// JSON keys must be strings, so a dictionary holding both the number 1 and the text "1" ends up
// with one entry, the later of the two.
std::string key_text(const Variant& key) {
  if (const auto text = key.as<engine::String>()) return text->utf8();
  if (const auto number = key.as<std::int64_t>()) return std::to_string(*number);
  return engine::to_text(key);
}

template <class Items>
Json list_json(const std::optional<Items>& items) {
  Json out = Json::array();
  // Dereferences `items` unchecked: the caller has already matched the variant's type to `Items`.
  // Each element is wrapped in a Variant so that `to_json` handles it.
  for (const auto& item : *items) out.push_back(to_json(Variant(item)));
  return out;
}

// The end of the JSON value starting at `start`: strings to their closing quote, arrays and
// objects to their matching bracket, anything else to the next white space.
std::expected<std::size_t, std::string> value_end(std::string_view text, std::size_t start) {
  // Both kinds of bracket share one counter, so a mismatched pair such as "[1}" passes here and is
  // left for the parser to reject.
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        // Skips the escaped character, so that \" does not close the string.
        ++i;
      } else if (c == '"') {
        in_string = false;
        // Only a string outside any bracket ends the value. In `[1, "]"] 5` the quoted bracket is
        // not counted, and the value ends after its eighth character.
        if (depth == 0) return i + 1;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      if (--depth == 0) return i + 1;
    } else if (depth == 0 && std::isspace(static_cast<unsigned char>(c))) {
      return i;
    }
  }
  if (in_string || depth > 0) return std::unexpected("unterminated value: " + std::string(text));
  // A bare value such as a number may run to the end of the text.
  return text.size();
}

}  // namespace

Json to_json(const Variant& value) {
  using engine::VariantType;
  switch (value.type()) {
    case VariantType::Nil:
      return nullptr;
    case VariantType::Bool:
      return *value.as<bool>();
    case VariantType::Int:
      return *value.as<std::int64_t>();
    case VariantType::Float:
      return *value.as<double>();
    case VariantType::String:
      return value.as<engine::String>()->utf8();
    case VariantType::Vector2: {
      const auto v = *value.as<engine::Vector2>();
      // Comes back through `from_json` as an array of two numbers, not as a Vector2.
      return Json::array({static_cast<double>(v.x), static_cast<double>(v.y)});
    }
    case VariantType::Dictionary: {
      const auto dictionary = value.as<engine::Dictionary>();
      Json out = Json::object();
      for (const auto& entry : *dictionary) out[key_text(entry.key)] = to_json(entry.value);
      return out;
    }
    case VariantType::Array: {
      const auto array = value.as<engine::Array>();
      Json out = Json::array();
      for (const Variant& item : *array) out.push_back(to_json(item));
      return out;
    }
    case VariantType::PackedStringArray:
      return list_json(value.as<engine::PackedStringArray>());
    case VariantType::PackedVector2Array:
      return list_json(value.as<engine::PackedVector2Array>());
    case VariantType::PackedInt32Array:
      return list_json(value.as<engine::PackedInt32Array>());
    case VariantType::PackedInt64Array:
      return list_json(value.as<engine::PackedInt64Array>());
    default:
      return engine::to_text(value);
  }
}

Variant from_json(const Json& json) {
  switch (json.type()) {
    case Json::value_t::boolean:
      return json.get<bool>();
    case Json::value_t::number_integer:
      return json.get<std::int64_t>();
    case Json::value_t::number_unsigned: {
      const auto number = json.get<std::uint64_t>();
      // The parser stores integers without a minus sign as unsigned, so ordinary positive numbers
      // arrive here. Up to 9223372036854775807 they stay integers; larger ones become floating
      // point and may lose their last digits.
      if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return static_cast<std::int64_t>(number);
      }
      return static_cast<double>(number);
    }
    case Json::value_t::number_float:
      return json.get<double>();
    case Json::value_t::string:
      return json.get<std::string>();
    case Json::value_t::array: {
      engine::Array array;
      for (const Json& item : json) array.push_back(from_json(item));
      return array;
    }
    case Json::value_t::object: {
      engine::Dictionary dictionary;
      for (const auto& [key, item] : json.items()) dictionary.set(key, from_json(item));
      return dictionary;
    }
    default:
      // JSON null ends here and becomes an empty Variant.
      return Variant();
  }
}

std::expected<Variant, std::string> parse_argument(std::string_view text) {
  // The last argument turns exceptions off, so bad text gives a discarded value, which is checked
  // next.
  const Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded()) return std::unexpected("not a JSON value: " + std::string(text));
  return from_json(json);
}

std::expected<std::vector<std::string>, std::string> split_arguments(std::string_view text) {
  std::vector<std::string> arguments;
  std::size_t i = 0;
  while (true) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    // Empty or blank text gives an empty list, not an error.
    if (i == text.size()) return arguments;
    const auto end = value_end(text, i);
    if (!end) return std::unexpected(end.error());
    // Each piece keeps its quotes and brackets, ready for `parse_argument`: `1 "a b" [2, 3]` gives
    // three pieces. No space is needed after a closing quote or bracket, so `[1][2]` gives two.
    arguments.emplace_back(text.substr(i, *end - i));
    i = *end;
  }
}

}  // namespace engine_host_tool
