#include "shared/classes.hpp"

#include <array>

namespace shared {
namespace {

struct ClassNames {
  std::string_view key;
  std::string_view name;
};

constexpr std::array<ClassNames, Class::count> class_names = {{
    {"", "Adventurer"},
    {"guardian", "Guardian"},
    {"berserker", "Berserker"},
    {"archer", "Archer"},
    {"wizard", "Wizard"},
    {"cleric", "Cleric"},
    {"bard", "Bard"},
}};

}  // namespace

Class Class::from_key(std::string_view key) {
  for (std::uint32_t i = 1; i < count; ++i) {
    if (class_names[i].key == key) return Class(static_cast<Value>(i));
  }
  return Adventurer;
}

std::string_view Class::key() const { return class_names[value_].key; }
std::string_view Class::name() const { return class_names[value_].name; }

}  // namespace shared
