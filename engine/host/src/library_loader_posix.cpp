/*
 * Loads shared libraries through the dl functions.
 */
#include <dlfcn.h>

#include "library_loader.hpp"

namespace engine::hosted {

std::string_view system_tag() { return "linux"; }

std::expected<void*, std::string> load_library(const std::filesystem::path& path) {
  // RTLD_NOW makes unresolved functions fail here, not at their first call; RTLD_LOCAL keeps the
  // library's symbols from later ones.
  if (void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return library;
  return std::unexpected(std::string(dlerror()));
}

void* find_symbol(void* library, const std::string& name) { return dlsym(library, name.c_str()); }

void unload_library(void* library) { dlclose(library); }

}  // namespace engine::hosted
