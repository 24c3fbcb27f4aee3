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

// The file the engine reads to load an extension: `key = value` lines and `#` comments.
//   library = libclient_ext.so
//   entry_symbol = client_ext_entry
//   lowest_engine_version = 4.1
struct ExtensionConfig {
  std::filesystem::path library;  // a relative path is taken from the file's own folder
  std::string entry_symbol;
  EngineVersion lowest_engine_version;

  static std::expected<ExtensionConfig, std::string> read(const std::filesystem::path& path);
  static std::expected<ExtensionConfig, std::string> parse(std::string_view text,
                                                           const std::filesystem::path& folder);
};

}  // namespace engine
