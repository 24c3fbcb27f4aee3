#pragma once

#include <cstdint>

#include "client_ext/state.hpp"
#include "engine/variant.hpp"

// What the scripts see of the character: the sheet, classes, tree, abilities, shop, forge and the
// loot on the ground. Each view builds fresh engine values and leaves the state record as it was.
namespace client_ext::views {

using engine::Dictionary;
using engine::TypedArray;

// One item, or a stack of `count` of it.
Dictionary item_dict(const ViewKeys& keys, shared::ItemKind kind, std::int64_t count);

Dictionary character(const NetClientState& state);
TypedArray<Dictionary> classes(const NetClientState& state);
Dictionary skill_tree(const NetClientState& state);
TypedArray<Dictionary> abilities(const NetClientState& state);
TypedArray<Dictionary> shop(const NetClientState& state);
TypedArray<Dictionary> forge(const NetClientState& state);
Dictionary ground_items(const NetClientState& state);

}  // namespace client_ext::views
