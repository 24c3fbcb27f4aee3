#include <windows.h>

#include <string>

#include "library_loader.hpp"

namespace engine::hosted {
namespace {

// The system's text for a loader error, on one line.
std::string error_text(DWORD code) {
  char* message = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&message), 0, nullptr);
  std::string text(message ? message : "", length);
  LocalFree(message);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return "error " + std::to_string(code) + (text.empty() ? "" : ": " + text);
}

}  // namespace

std::string_view system_tag() { return "windows"; }

std::expected<void*, std::string> load_library(const std::filesystem::path& path) {
  // The library's own folder is searched for what it needs, as the engine does; that search
  // takes only a full path with its drive, in backslashes.
  std::error_code error;
  auto full = std::filesystem::absolute(path, error).lexically_normal();
  if (error) full = path;
  full.make_preferred();
  HMODULE library = LoadLibraryExW(
      full.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  // The loader's text names no file, unlike dlerror's.
  if (!library) return std::unexpected(full.string() + ": " + error_text(GetLastError()));
  return reinterpret_cast<void*>(library);
}

void* find_symbol(void* library, const std::string& name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name.c_str()));
}

void unload_library(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

}  // namespace engine::hosted
