#include "engine/extension_config.hpp"

#include <charconv>
#include <fstream>
#include <sstream>
#include <vector>

namespace engine {
namespace {

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

std::optional<std::uint32_t> parse_number(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<EngineVersion> EngineVersion::parse(std::string_view text) {
  std::vector<std::uint32_t> parts;
  while (true) {
    const auto dot = text.find('.');
    const auto number = parse_number(text.substr(0, dot));
    if (!number) return std::nullopt;
    parts.push_back(*number);
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
  return EngineVersion{parts[0], parts[1], parts.size() == 3 ? parts[2] : 0};
}

std::string EngineVersion::text() const {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

std::expected<ExtensionConfig, std::string> ExtensionConfig::read(
    const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) return std::unexpected("cannot read extension configuration " + path.string());
  std::stringstream text;
  text << in.rdbuf();
  auto config = parse(text.str(), path.parent_path());
  if (!config) return std::unexpected(path.string() + ": " + config.error());
  return config;
}

std::expected<ExtensionConfig, std::string> ExtensionConfig::parse(
    std::string_view text, const std::filesystem::path& folder) {
  ExtensionConfig config;
  bool has_library = false, has_entry = false, has_version = false;
  int line_number = 0;
  std::istringstream lines{std::string(text)};
  for (std::string raw; std::getline(lines, raw);) {
    ++line_number;
    const auto line = trim(raw);
    if (line.empty() || line.front() == '#') continue;
    const auto where = "line " + std::to_string(line_number) + ": ";
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return std::unexpected(where + "expected key = value");
    const auto key = trim(line.substr(0, equals));
    const auto value = trim(line.substr(equals + 1));
    if (value.empty()) return std::unexpected(where + "no value for " + std::string(key));
    if (key == "library") {
      config.library = folder / std::filesystem::path(value);
      has_library = true;
    } else if (key == "entry_symbol") {
      config.entry_symbol = std::string(value);
      has_entry = true;
    } else if (key == "lowest_engine_version") {
      const auto version = EngineVersion::parse(value);
      if (!version) return std::unexpected(where + "bad version " + std::string(value));
      config.lowest_engine_version = *version;
      has_version = true;
    } else {
      return std::unexpected(where + "unknown key " + std::string(key));
    }
  }
  if (!has_library) return std::unexpected("no library");
  if (!has_entry) return std::unexpected("no entry_symbol");
  if (!has_version) return std::unexpected("no lowest_engine_version");
  return config;
}

}  // namespace engine
