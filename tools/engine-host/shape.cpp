/*
 * Describes a value by its types, recursively. shape_of sends dictionaries and arrays to their own
 * functions, which come back to shape_of for the entries, and names any other value by its type.
 * Shapes merges equal descriptions by comparing their text.
 */
#include "shape.hpp"

#include <algorithm>
#include <vector>

namespace engine_host_tool {
namespace {

using engine::Variant;
using engine::VariantType;

// Distinct shapes in first-seen order.
struct Shapes {
  std::vector<std::string> seen;

  void add(const Variant& value) {
    auto shape = shape_of(value);
    if (std::ranges::find(seen, shape) == seen.end()) seen.push_back(std::move(shape));
  }
  std::string joined() const {
    std::string out;
    for (const auto& shape : seen) out += (out.empty() ? "" : " | ") + shape;
    return out;
  }
};

std::string dictionary_shape(const engine::Dictionary& dictionary) {
  if (dictionary.empty()) return "{}";
  bool by_id = true;
  // A single key of another type moves the whole dictionary to the listing by key below.
  for (const auto& entry : dictionary) by_id = by_id && entry.key.type() == VariantType::Int;
  if (by_id) {
    Shapes shapes;
    for (const auto& entry : dictionary) shapes.add(entry.value);
    // A dictionary {1: 2, 5: 3.5} gives "{int: int | float}*2".
    return "{int: " + shapes.joined() + "}*" + std::to_string(dictionary.size());
  }
  std::string out;
  for (const auto& entry : dictionary) {
    const auto text = entry.key.as<engine::String>();
    // Keys that are not Strings show only their type name, so several of them may look alike in
    // the output.
    const std::string key = text ? text->utf8() : std::string(engine::type_name(entry.key.type()));
    out += (out.empty() ? "{" : ", ") + key + ": " + shape_of(entry.value);
  }
  return out + "}";
}

std::string array_shape(const engine::Array& array) {
  std::string out = "Array";
  // An empty array typed as int gives "Array[int][]", and one holding two ints
  // "Array[int][int]*2".
  if (array.is_typed()) out += "[" + std::string(engine::type_name(array.element_type())) + "]";
  if (array.empty()) return out + "[]";
  Shapes shapes;
  for (const Variant& item : array) shapes.add(item);
  return out + "[" + shapes.joined() + "]*" + std::to_string(array.size());
}

}  // namespace

std::string shape_of(const Variant& value) {
  if (const auto dictionary = value.as<engine::Dictionary>()) return dictionary_shape(*dictionary);
  if (const auto array = value.as<engine::Array>()) return array_shape(*array);
  return std::string(engine::type_name(value.type()));
}

}  // namespace engine_host_tool
