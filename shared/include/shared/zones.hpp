#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shared/map.hpp"

namespace shared::zones {

// One built-in zone: its catalogue key and its map text.
struct Source {
  std::string_view key;
  std::string_view text;
};

// A zone number and the door number to arrive through.
struct Destination {
  std::uint32_t zone = 0;
  std::uint8_t door = 0;

  friend constexpr bool operator==(const Destination&, const Destination&) = default;
};

inline constexpr std::uint32_t count = 6;

// The built-in zones; a zone's place here is its zone number.
std::span<const Source> catalogue();

// Every built-in zone parsed and its doors cross-checked. A defect of the built-in data stops the
// program, since nothing could run on a partial world.
std::vector<Map> load_all();

// What `load_all` does, reporting the defect instead of stopping.
std::expected<std::vector<Map>, std::string> load_catalogue(std::span<const Source> sources);
// Every exit leads to an existing map and door, and every door tile has an exit.
std::optional<std::string> check_doors(std::span<const Map> maps);

// Where leaving zone `from` through door `door` leads; none for a zone number past the end.
std::optional<Destination> destination(std::span<const Map> maps, std::uint32_t from,
                                       std::uint8_t door);
std::optional<Destination> destination_in(std::span<const std::reference_wrapper<const Map>> maps,
                                          std::uint32_t from, std::uint8_t door);

}  // namespace shared::zones
