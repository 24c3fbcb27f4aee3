/*
 * Turns the text of an extension's configuration into the entry symbol, minimum engine version and
 * library path that a host needs to load it. read() fetches the text and passes it to parse() with
 * the file's folder; parse() splits it into sections, then picks the keys it needs by name.
 * Failures travel up as text, with the line number added at the bottom and the file's path at the
 * top.
 */
#include "engine/extension_config.hpp"

#include <array>
#include <charconv>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "library_loader.hpp"

namespace engine {
namespace {

// The keys the host can load on this system, in the order the engine's debug runtime prefers.
std::array<std::string, 2> library_keys() {
  // On Linux this gives "linux.debug.x86_64", then "linux.release.x86_64"; ExtensionConfig::parse
  // tries them in this order.
  const std::string system(hosted::system_tag());
  return {system + ".debug.x86_64", system + ".release.x86_64"};
}

// The result is a view into `text` and must not outlive it. Stripping "\r" lets files with Windows
// line ends parse alike.
std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The digits must fill the whole text: "4x", "-1", an empty text and 4294967296, one past the
// range, all give nothing.
std::optional<std::uint32_t> parse_number(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// A value as the engine's configuration files write it: a quoted string with backslash escapes,
// or a bare word such as a number.
std::expected<std::string, std::string> parse_value(std::string_view text) {
  if (text.empty()) return std::unexpected("no value");
  // A bare word runs to the end of the line, so a comment after it would become part of the value.
  if (text.front() != '"') return std::string(text);
  std::string value;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      if (!trim(text.substr(i + 1)).empty()) return std::unexpected("text after the closing quote");
      return value;
    }
    // An escaped quote does not end the string. A backslash that ends the text is kept as a
    // character, and the string then counts as unterminated.
    if (c == '\\' && i + 1 < text.size()) {
      const char escaped = text[++i];
      value.push_back(escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped);
    } else {
      value.push_back(c);
    }
  }
  return std::unexpected("unterminated string");
}

// Climbs from `folder` to the nearest folder holding project.godot. The path is made absolute
// first, since a relative one would run out of parents too early.
std::optional<std::filesystem::path> project_root(const std::filesystem::path& folder) {
  std::error_code error;
  auto current = std::filesystem::absolute(folder, error);
  if (error) return std::nullopt;
  while (true) {
    if (std::filesystem::exists(current / "project.godot", error)) return current;
    // The root of a file system is its own parent, which ends the climb.
    if (!current.has_parent_path() || current.parent_path() == current) return std::nullopt;
    current = current.parent_path();
  }
}

std::expected<std::filesystem::path, std::string> resolve(std::string_view path,
                                                          const std::filesystem::path& folder) {
  constexpr std::string_view resource = "res://";
  if (!path.starts_with(resource)) return folder / std::filesystem::path(path);
  const auto root = project_root(folder);
  if (!root) {
    return std::unexpected("cannot resolve " + std::string(path) + ": no project.godot in " +
                           folder.string() + " or above it");
  }
  return *root / std::filesystem::path(path.substr(resource.size()));
}

using Sections = std::map<std::string, std::map<std::string, std::string>, std::less<>>;

// A key that comes before any section header is filed under the empty section name, and a repeated
// key keeps its last value.
std::expected<Sections, std::string> parse_sections(std::string_view text) {
  Sections sections;
  std::string section;
  int line_number = 0;
  std::istringstream lines{std::string(text)};
  for (std::string raw; std::getline(lines, raw);) {
    ++line_number;
    const auto line = trim(raw);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    const auto where = "line " + std::to_string(line_number) + ": ";
    if (line.front() == '[') {
      // A lone "[" fails here too, so the line has at least two characters when both brackets are
      // cut off.
      if (line.back() != ']') return std::unexpected(where + "unclosed section name");
      section = std::string(trim(line.substr(1, line.size() - 2)));
      continue;
    }
    // Only the first '=' separates, so a value may contain more of them.
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return std::unexpected(where + "expected key = value");
    const auto key = trim(line.substr(0, equals));
    auto value = parse_value(trim(line.substr(equals + 1)));
    if (!value) return std::unexpected(where + value.error() + " for " + std::string(key));
    sections[section][std::string(key)] = std::move(*value);
  }
  return sections;
}

// The pointer leads into `sections` and is valid only as long as that map.
const std::string* find(const Sections& sections, std::string_view section, std::string_view key) {
  const auto s = sections.find(section);
  if (s == sections.end()) return nullptr;
  const auto k = s->second.find(std::string(key));
  return k == s->second.end() ? nullptr : &k->second;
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
  if (!in) return std::unexpected("cannot read extension file " + path.string());
  std::stringstream text;
  text << in.rdbuf();
  auto config = parse(text.str(), path.parent_path());
  if (!config) return std::unexpected(path.string() + ": " + config.error());
  return config;
}

// The first library key present decides: if its path cannot be resolved, the release key is not
// tried. Whether the library exists is left to the loader.
std::expected<ExtensionConfig, std::string> ExtensionConfig::parse(
    std::string_view text, const std::filesystem::path& folder) {
  const auto sections = parse_sections(text);
  if (!sections) return std::unexpected(sections.error());
  ExtensionConfig config;
  const std::string* entry = find(*sections, "configuration", "entry_symbol");
  if (!entry || entry->empty()) return std::unexpected("no [configuration] entry_symbol");
  config.entry_symbol = *entry;
  const std::string* minimum = find(*sections, "configuration", "compatibility_minimum");
  if (!minimum) return std::unexpected("no [configuration] compatibility_minimum");
  const auto version = EngineVersion::parse(*minimum);
  if (!version) return std::unexpected("bad compatibility_minimum " + *minimum);
  config.compatibility_minimum = *version;
  const auto keys = library_keys();
  for (const std::string& key : keys) {
    const std::string* library = find(*sections, "libraries", key);
    if (!library) continue;
    auto path = resolve(*library, folder);
    if (!path) return std::unexpected(path.error());
    config.library = std::move(*path);
    return config;
  }
  return std::unexpected("no [libraries] " + keys[0] + " or " + keys[1]);
}

}  // namespace engine
