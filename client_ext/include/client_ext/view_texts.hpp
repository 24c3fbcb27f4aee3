#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/variant.hpp"
#include "shared/classes.hpp"
#include "shared/combat.hpp"
#include "shared/items.hpp"
#include "shared/login.hpp"
#include "shared/quests.hpp"
#include "shared/wire.hpp"

namespace client_ext {

// The texts the views repeat across entries and frames, each made into an engine String once:
// the engine shares a String's storage when it is copied, so a repeated text costs a count, not
// a conversion and an allocation. Every view returns its own fresh containers; only the texts
// inside them are shared, and the engine never changes a shared String in place.
//
// The views take the state as const, so the tables fill on first use through `mutable` members.
// The node's getters all run on the engine's main thread, one at a time.

// A table of `N` values by a built-in kind's number, each made the first time it is asked for.
template <class T, std::size_t N>
class MadeOnce {
 public:
  template <class Make>
  const T& get(std::size_t index, Make make) const {
    std::optional<T>& slot = made_[index];
    if (!slot) slot.emplace(make());
    return *slot;
  }

 private:
  mutable std::array<std::optional<T>, N> made_{};
};

// Texts the server chooses (player and zone names), keyed by the text itself, so a renamed
// player finds no entry of the old name and a text is never served stale. Bounded: a text past
// `longest` is made fresh every time, and the table starts over once it holds `limit` texts or
// the generation (zone and login) it was filled for has passed.
class ServerTexts {
 public:
  static constexpr std::size_t limit = 1024;
  // Bytes: the longest name at four bytes a character.
  static constexpr std::size_t longest = shared::login::max_name_chars * 4;

  engine::Variant get(std::string_view text) const;
  // Starts over when `generation` differs from the one the table was filled for.
  void keep_for(std::uint64_t generation) const;
  std::size_t size() const { return made_.size(); }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };
  mutable std::unordered_map<std::string, engine::Variant, Hash, std::equal_to<>> made_;
  mutable std::uint64_t generation_ = 0;
};

// The item texts that depend on the kind alone.
struct ItemTexts {
  engine::Variant name;
  engine::Variant description;
  engine::Variant type;
  engine::Variant weight;
  engine::Variant wearers;
  engine::Variant extra;
};

// The texts of a quest that do not depend on the character.
struct QuestTexts {
  engine::Variant title;
  engine::Variant giver;
  engine::Variant hand_in_to;
  engine::Variant story;
  engine::Variant thanks;
};

// A node's tables.
struct ViewTexts {
  engine::Variant empty{""};
  // The names of the warning shapes.
  engine::Variant circle{"circle"};
  engine::Variant line{"line"};
  engine::Variant cone{"cone"};
  engine::Variant ring{"ring"};
  engine::Variant fan{"fan"};
  engine::Variant sweep{"sweep"};
  MadeOnce<engine::Variant, shared::ItemKind::count> item_keys;
  MadeOnce<ItemTexts, shared::ItemKind::count> items;
  MadeOnce<engine::Variant, shared::MonsterKind::count> monster_names;
  MadeOnce<engine::Variant, shared::Class::count> class_names;
  MadeOnce<engine::Variant, shared::Class::count> class_keys;
  MadeOnce<engine::Variant, shared::ShotKind::count> shot_kinds;
  MadeOnce<engine::Variant, shared::EquipSlot::count> slot_keys;
  MadeOnce<QuestTexts, shared::quests::count> quests;
  ServerTexts server;

  const engine::Variant& item_key(shared::ItemKind kind) const;
  const engine::Variant& monster_name(shared::MonsterKind kind) const;
  const engine::Variant& class_name(shared::Class cls) const;
  const engine::Variant& class_key(shared::Class cls) const;
  const engine::Variant& shot_kind(shared::ShotKind kind) const;
  const engine::Variant& slot_key(shared::EquipSlot slot) const;
  // `quest` is in the quest table.
  const QuestTexts& quest(std::uint16_t n, const shared::Quest& quest) const;
};

}  // namespace client_ext
