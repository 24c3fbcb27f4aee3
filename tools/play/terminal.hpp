#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace play {

// Set by SIGINT, SIGTERM and SIGHUP; the session ends at its next frame.
const std::atomic<bool>& stop_requested();
// Installs the handlers above, and for crashes one that restores the terminal before the end.
void install_signal_handlers();

// A key as the terminal sends it.
struct Key {
  enum class Kind { Char, Arrow, Escape };
  Kind kind = Kind::Char;
  char ch = 0;  // Char
  int dx = 0;   // Arrow
  int dy = 0;
  bool shift = false;  // Arrow with shift
};

// Splits what one read returned into keys: characters, arrows (plain, application mode and
// with modifiers) and a lone escape.
std::vector<Key> decode_keys(std::string_view bytes);

// The terminal in raw mode, without echo and cursor, for as long as it lives; the settings
// before are put back at the end and by the signal handlers.
class RawTerminal {
 public:
  static std::optional<RawTerminal> enter();
  ~RawTerminal();
  RawTerminal(RawTerminal&& other) noexcept;
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;
  RawTerminal& operator=(RawTerminal&&) = delete;

  // Whatever keys arrived, without waiting.
  std::vector<Key> read_keys();
  // Columns and rows; a usual size when the terminal does not say.
  std::pair<int, int> size() const;
  // Draws the lines from the top left, each cut to the width and cleared to its end.
  void draw(const std::vector<std::string>& lines);

 private:
  RawTerminal() = default;
  bool active_ = false;
};

}  // namespace play
