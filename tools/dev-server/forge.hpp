#pragma once

#include <expected>
#include <string>

#include "shared/character.hpp"

namespace dev_server::forge {

// Makes the item from its recipe: the gold, the materials and the item it upgrades (taken from
// the bag first, else from what is worn) are used up, and the made items go into the bag. Every
// refusal leaves the sheet as it was.
std::expected<void, std::string> craft(shared::CharacterSheet& sheet, shared::ItemKind kind);

}  // namespace dev_server::forge
