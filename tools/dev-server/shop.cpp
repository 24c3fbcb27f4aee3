/*
 * Moves items and gold between a character sheet and the shop. Each trade makes all its checks
 * before it changes anything, which is how a refusal leaves the sheet untouched. Sales go to the
 * end of the sheet's `sold` list, and buying back takes them out again at the same worth.
 */
#include "shop.hpp"

#include "texts.hpp"

namespace dev_server::shop {

namespace {

std::uint32_t worth(const shared::ItemStack& stack) {
  return stack.kind.stats().value * std::uint32_t{stack.count};
}

std::string name_of(shared::ItemKind kind) { return std::string(kind.stats().name); }

}  // namespace

// Works on a copy of the bag: `add` returns how many did not fit, and by then earlier stacks may
// already be in.
bool add_all(shared::Inventory& bag, std::span<const shared::ItemStack> stacks) {
  auto trial = bag;
  for (const auto& stack : stacks) {
    if (trial.add(stack.kind, stack.count) > 0) return false;
  }
  bag = std::move(trial);
  return true;
}

std::expected<void, std::string> buy(shared::CharacterSheet& sheet, shared::ItemKind kind) {
  const auto price = kind.shop_price();
  if (!price) return std::unexpected(fill(not_sold_text, name_of(kind)));
  if (sheet.gold < *price) return std::unexpected(not_enough_gold_text);
  if (!sheet.bag.has_room_for(kind)) return std::unexpected(bag_full_text);
  sheet.gold -= *price;
  sheet.bag.add(kind, 1);
  return {};
}

std::expected<void, std::string> sell(shared::CharacterSheet& sheet, std::size_t slot,
                                      std::uint16_t count) {
  if (slot >= sheet.bag.slots.size() || !sheet.bag.slots[slot]) {
    return std::unexpected(empty_slot_text);
  }
  const auto kind = sheet.bag.slots[slot]->kind;
  if (kind.stats().value == 0) return std::unexpected(fill(not_bought_text, name_of(kind)));
  // A count of 0 sells one item. The gold is worked out from the stack that `take` returns, not
  // from the count asked for.
  const auto sold = *sheet.bag.take(slot, std::max<std::uint16_t>(count, 1));
  sheet.add_gold(worth(sold));
  if (sheet.sold.size() >= max_sold) sheet.sold.erase(sheet.sold.begin());
  sheet.sold.push_back(sold);
  return {};
}

std::expected<void, std::string> buy_back(shared::CharacterSheet& sheet, std::size_t index) {
  if (index >= sheet.sold.size()) return std::unexpected(nothing_to_buy_back_text);
  const auto stack = sheet.sold[index];
  if (sheet.gold < worth(stack)) return std::unexpected(not_enough_gold_text);
  // The bag goes first because this step can still refuse; the gold is taken only once the items
  // are in.
  if (!add_all(sheet.bag, {&stack, 1})) return std::unexpected(bag_full_text);
  sheet.gold -= worth(stack);
  sheet.sold.erase(sheet.sold.begin() + static_cast<std::ptrdiff_t>(index));
  return {};
}

}  // namespace dev_server::shop
