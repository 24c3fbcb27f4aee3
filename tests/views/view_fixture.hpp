#pragma once

#include <string>
#include <utility>
#include <vector>

#include "client_ext/state.hpp"
#include "engine/variant.hpp"

namespace views_test {

using engine::Array;
using engine::Dictionary;
using engine::Variant;
using engine::VariantType;

// A node's state with the built-in zones loaded, in the town, before any connection.
client_ext::NetClientState town_state();

// A level-`level` character of a class, otherwise new.
shared::CharacterSheet sheet(std::uint8_t level = 1, shared::Class cls = shared::Class::Adventurer);

// Two buffered snapshots with the render clock `t` of the way from the first to the second.
void set_window(client_ext::NetClientState& state, shared::Snapshot older, shared::Snapshot newer,
                float t);

// The keys of a dictionary in order, each with its engine type name, e.g. "hp: int".
std::vector<std::string> key_types(const Dictionary& d);

// The value of a key; fails the test when it is missing. A dictionary or array comes out sharing
// the storage of the one it was read from, as the engine hands them out.
Variant at(const Dictionary& d, const Variant& key);
Dictionary dict(const Variant& v);
Array array(const Variant& v);
Dictionary dict_at(const Array& a, std::size_t i);
std::string text(const Variant& v);

}  // namespace views_test
