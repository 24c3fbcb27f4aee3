#pragma once

#include <string>

#include "engine/variant.hpp"

namespace engine_host_tool {

// The types of a value without its contents, in the engine's type names, so that two runs can
// compare what a getter answers even where the numbers differ:
//   scalars and packed arrays   their type name: int, float, Vector2, PackedStringArray, ...
//   a dictionary keyed by text  {key: SHAPE, ...} in insertion order
//   a dictionary keyed by ints  {int: SHAPES}*N for N entries
//   an array                    Array[T][SHAPES]*N (Array[SHAPES]*N when untyped)
// where SHAPES are the distinct shapes of the entries in first-seen order, joined by " | ".
// Empty containers are {} and Array[T][].
std::string shape_of(const engine::Variant& value);

}  // namespace engine_host_tool
