#pragma once

#include <string_view>

namespace engine {

// Hands a class reference, in the engine's class-reference XML format, to the editor's Help.
// Call it at the editor initialisation level, after finish_connection has learned the engine's
// version. Engines before 4.3 have no way to take one: there it does nothing, and asks the engine
// for nothing it lacks. True when the editor took it.
bool load_editor_help(std::string_view xml);
// The same for an engine of the given version.
bool load_editor_help(std::string_view xml, int major, int minor);

}  // namespace engine
