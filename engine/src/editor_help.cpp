#include "engine/editor_help.hpp"

#include "table.hpp"

namespace engine {
namespace {

// "editor_help_load_xml_from_utf8_chars_and_len", since 4.3: `size` counts bytes; the text need
// not outlive the call.
using EditorHelpLoadXmlFromUtf8CharsAndLen = void (*)(const char* data, api::Int size);

}  // namespace

bool load_editor_help(std::string_view xml) {
  if (!detail::table_complete) return false;
  return load_editor_help(xml, detail::engine_version.major, detail::engine_version.minor);
}

bool load_editor_help(std::string_view xml, int major, int minor) {
  // Asking the lookup for a name the engine lacks makes the engine print an error, so the
  // version decides whether to ask at all.
  const api::GetProcAddress lookup = detail::table.get_proc_address;
  const detail::EngineVersion version{major, minor};
  if (!lookup || !version.at_least(4, 3)) return false;
  const auto load = reinterpret_cast<EditorHelpLoadXmlFromUtf8CharsAndLen>(
      lookup("editor_help_load_xml_from_utf8_chars_and_len"));
  if (!load) return false;
  load(xml.data(), static_cast<api::Int>(xml.size()));
  return true;
}

}  // namespace engine
