// dev-server: a small game server on loopback for running the client against.
//
//   dev-server [--port N] [--also-at IP:PORT] [--busy] [--start-level N]
//
// Listens on 127.0.0.1:N (default 40000) until interrupted. --also-at admits clients that dial
// another address which leads here, such as a network simulator in front of the server. --busy
// fills the arrival zone with 50 scripted players walking about and 120 monsters.
// --start-level makes new characters at level N (1 to 30), to try classes and skills at once.

#include <atomic>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "server.hpp"

namespace {

constexpr std::uint16_t default_port = 40000;

std::atomic<bool> stop_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void request_stop(int) { stop_requested = true; }

void install_stop_handlers() {
  struct sigaction action {};
  action.sa_handler = request_stop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

template <class Number>
std::optional<Number> parse_number(std::string_view text) {
  Number number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return number;
}

std::optional<std::uint8_t> parse_level(std::string_view text) {
  const auto level = parse_number<unsigned>(text);
  if (!level || *level < 1 || *level > dev_server::top_level) return std::nullopt;
  return static_cast<std::uint8_t>(*level);
}

struct Options {
  std::uint16_t port = default_port;
  std::optional<transport::SocketAddress> also_at;
  bool busy = false;
  std::uint8_t start_level = 1;
};

std::optional<Options> options_from_arguments(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; i += 2) {
    const std::string_view name = argv[i];
    if (name == "--busy") {
      options.busy = true;
      --i;
      continue;
    }
    if (i + 1 >= argc) return std::nullopt;
    if (name == "--port") {
      const auto port = parse_number<std::uint16_t>(argv[i + 1]);
      if (!port) return std::nullopt;
      options.port = *port;
    } else if (name == "--also-at") {
      options.also_at = transport::SocketAddress::parse_ipv4(argv[i + 1]);
      if (!options.also_at) return std::nullopt;
    } else if (name == "--start-level") {
      const auto level = parse_level(argv[i + 1]);
      if (!level) return std::nullopt;
      options.start_level = *level;
    } else {
      return std::nullopt;
    }
  }
  return options;
}

void print_line(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = options_from_arguments(argc, argv);
  if (!options) {
    std::fprintf(stderr,
                 "usage: dev-server [--port N] [--also-at IP:PORT] [--busy] [--start-level N]\n");
    return 2;
  }
  install_stop_handlers();
  auto server = dev_server::DevServer::start(options->port, print_line);
  if (!server) {
    std::fprintf(stderr, "dev-server: %s\n", server.error().c_str());
    return 1;
  }
  if (options->also_at) server->peer().netcode().add_public_address(*options->also_at);
  server->game().set_start_level(options->start_level);
  if (options->busy) server->game().fill_busy_zone();
  print_line("listening on 127.0.0.1:" + std::to_string(server->port()));
  server->run(stop_requested);
  print_line("stopped");
  return 0;
}
