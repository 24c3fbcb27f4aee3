#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct EngineVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;

  // "4.1" or "4.1.2".
  static std::optional<EngineVersion> parse(std::string_view text);
  std::string text() const;

  friend auto operator<=>(const EngineVersion&, const EngineVersion&) = default;
};

// The version of the engine that the host stands in for.
inline constexpr EngineVersion host_engine_version{4, 2, 0};

// The engine's `.gdextension` file, as far as loading on Linux needs it:
//   [configuration]
//   entry_symbol = "client_ext_entry"
//   compatibility_minimum = "4.1"
//   [libraries]
//   linux.debug.x86_64 = "bin/libclient_ext.so"
// A library path is relative to the file's folder, absolute, or a res:// path, which is taken from
// the folder of the nearest project.godot above the file.
struct ExtensionConfig {
  std::filesystem::path library;
  std::string entry_symbol;
  EngineVersion compatibility_minimum;

  static std::expected<ExtensionConfig, std::string> read(const std::filesystem::path& path);
  static std::expected<ExtensionConfig, std::string> parse(std::string_view text,
                                                           const std::filesystem::path& folder);
};

}  // namespace engine
