#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "shared/character.hpp"

// The shop's trade on a character sheet. Every refusal leaves the sheet as it was.
namespace dev_server::shop {

// The buy-back list keeps the newest sales, this many.
inline constexpr std::size_t max_sold = 10;

// One of the kind, for its shop price.
std::expected<void, std::string> buy(shared::CharacterSheet& sheet, shared::ItemKind kind);
// Up to `count` from a bag slot, for their value; they join the buy-back list.
std::expected<void, std::string> sell(shared::CharacterSheet& sheet, std::size_t slot,
                                      std::uint16_t count);
// An entry of the buy-back list, for what it was sold for.
std::expected<void, std::string> buy_back(shared::CharacterSheet& sheet, std::size_t index);

// Adds every stack to the bag, or nothing at all when they do not all fit.
bool add_all(shared::Inventory& bag, std::span<const shared::ItemStack> stacks);

}  // namespace dev_server::shop
