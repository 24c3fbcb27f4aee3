#include "engine/editor_help.hpp"

#include "table.hpp"

namespace engine {
namespace {

// "editor_help_load_xml_from_utf8_chars_and_len", since 4.3: `size` counts bytes; the text need
// not outlive the call.
using EditorHelpLoadXmlFromUtf8CharsAndLen = void (*)(const char* data, api::Int size);

// Asking the lookup for a name the engine lacks makes the engine print an error, so the
// version decides whether to ask at all.
bool offers_editor_help(api::GetProcAddress lookup) {
  const auto get_version = reinterpret_cast<api::GetGodotVersion>(lookup("get_godot_version"));
  if (!get_version) return false;
  api::GodotVersion version{};
  get_version(&version);
  return version.major > 4 || (version.major == 4 && version.minor >= 3);
}

}  // namespace

bool load_editor_help(std::string_view xml) {
  const api::GetProcAddress lookup = detail::table.get_proc_address;
  if (!lookup || !offers_editor_help(lookup)) return false;
  const auto load = reinterpret_cast<EditorHelpLoadXmlFromUtf8CharsAndLen>(
      lookup("editor_help_load_xml_from_utf8_chars_and_len"));
  if (!load) return false;
  load(xml.data(), static_cast<api::Int>(xml.size()));
  return true;
}

}  // namespace engine
