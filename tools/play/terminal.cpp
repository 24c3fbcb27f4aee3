/*
 * Switches the terminal to raw mode, turns its input bytes into keys and paints frames of text.
 * RawTerminal::enter() saves the old settings in state shared by the whole file, so that both the
 * destructor and the signal handlers can put them back. Stop signals restore the terminal and set
 * a flag for the caller to poll; crash signals restore it and then end the process. Input runs
 * from read_keys() through decode_keys() to escape_sequence(), while draw() builds a whole frame
 * in one string before write_all() sends it.
 */
#include "terminal.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace play {
namespace {

std::atomic<bool> stop_flag{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

// The settings to put back, readable from a signal handler.
termios saved_settings{};
volatile std::sig_atomic_t raw_active = 0;

constexpr char leave_screen[] = "\x1b[0m\x1b[?25h\r\n";

void write_all(std::string_view text) {
  while (!text.empty()) {
    const auto written = ::write(STDOUT_FILENO, text.data(), text.size());
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Only async-signal-safe calls: tcsetattr and write.
void restore_terminal() {
  if (!raw_active) return;
  raw_active = 0;
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_settings);
  [[maybe_unused]] const auto ignored =
      ::write(STDOUT_FILENO, leave_screen, sizeof leave_screen - 1);
}

void on_stop_signal(int) {
  restore_terminal();
  stop_flag = true;
}

void on_fatal_signal(int signal) {
  restore_terminal();
  // With the default action back, the raised signal ends the process as it would have without a
  // handler, so its exit status still shows the crash.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void install(int signal, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

// "\x1b[A", "\x1bOA", "\x1b[1;2A": the final letter gives the direction, a 2 after ';' shift.
std::optional<Key> arrow(char letter, bool shift) {
  switch (letter) {
    case 'A':
      return Key{Key::Kind::Arrow, 0, 0, -1, shift};
    case 'B':
      return Key{Key::Kind::Arrow, 0, 0, 1, shift};
    case 'C':
      return Key{Key::Kind::Arrow, 0, 1, 0, shift};
    case 'D':
      return Key{Key::Kind::Arrow, 0, -1, 0, shift};
    default:
      return std::nullopt;
  }
}

// Reads one escape sequence at the start of `bytes` (which begins with ESC); the key and the
// bytes it took. Sequences this tool does not use are swallowed whole.
std::pair<std::optional<Key>, std::size_t> escape_sequence(std::string_view bytes) {
  if (bytes.size() == 1 || (bytes[1] != '[' && bytes[1] != 'O')) {
    return {Key{Key::Kind::Escape}, 1};
  }
  // Skips parameters up to the final byte, 0x40 to 0x7e. In "\x1b[1;2A" it stops at index 5, so
  // the parameters are "1;2" and six bytes are used.
  std::size_t end = 2;
  while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7e)) ++end;
  if (end == bytes.size()) return {std::nullopt, bytes.size()};
  const auto parameters = bytes.substr(2, end - 2);
  // The length test comes first because size() - 2 would wrap on an empty list and make substr
  // throw.
  const bool shift = parameters.size() >= 3 && parameters.substr(parameters.size() - 2) == ";2";
  return {arrow(bytes[end], shift), end + 1};
}

}  // namespace

const std::atomic<bool>& stop_requested() { return stop_flag; }

void install_signal_handlers() {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) install(signal, on_stop_signal, 0);
  for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    install(signal, on_fatal_signal, SA_RESETHAND);
  }
}

std::vector<Key> decode_keys(std::string_view bytes) {
  std::vector<Key> keys;
  while (!bytes.empty()) {
    if (bytes.front() == '\x1b') {
      const auto [key, used] = escape_sequence(bytes);
      if (key) keys.push_back(*key);
      bytes.remove_prefix(used);
    } else {
      keys.push_back(Key{Key::Kind::Char, bytes.front()});
      bytes.remove_prefix(1);
    }
  }
  return keys;
}

std::optional<RawTerminal> RawTerminal::enter() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return std::nullopt;
  if (tcgetattr(STDIN_FILENO, &saved_settings) != 0) return std::nullopt;
  termios raw = saved_settings;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) return std::nullopt;
  // Set only once the saved settings are filled in and raw mode is on; a handler acts on them as
  // soon as it sees this.
  raw_active = 1;
  write_all("\x1b[?25l\x1b[2J");
  RawTerminal terminal;
  terminal.active_ = true;
  return terminal;
}

// enter() moves its local object into the returned optional. Unless that local gave up its claim
// here, its destructor would restore the terminal as enter() returns.
RawTerminal::RawTerminal(RawTerminal&& other) noexcept : active_(other.active_) {
  other.active_ = false;
}

RawTerminal::~RawTerminal() {
  if (active_) restore_terminal();
}

std::vector<Key> RawTerminal::read_keys() {
  // Gathers all pending reads before decoding, so a sequence split across two 256-byte reads still
  // comes out as one key.
  std::string bytes;
  char buffer[256];
  // Polled first: once a signal handler has put the terminal back, a read would wait for input.
  for (pollfd ready{STDIN_FILENO, POLLIN, 0}; poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN);) {
    const auto got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return decode_keys(bytes);
}

std::pair<int, int> RawTerminal::size() const {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) {
    return {80, 24};
  }
  return {ws.ws_col, ws.ws_row};
}

void RawTerminal::draw(const std::vector<std::string>& lines) {
  const auto [columns, rows] = size();
  std::string frame = "\x1b[H";
  for (std::size_t i = 0; i < lines.size() && i < static_cast<std::size_t>(rows); ++i) {
    frame += lines[i].substr(0, static_cast<std::size_t>(columns));
    frame += "\x1b[K";
    // A line break on the bottom row would scroll the screen, so the last row gets none.
    if (i + 1 < static_cast<std::size_t>(rows)) frame += "\r\n";
  }
  frame += "\x1b[J";
  write_all(frame);
}

}  // namespace play
