// dev-server: a small game server on loopback for running the client against.
//
//   dev-server [--port N]    listens on 127.0.0.1:N (default 40000) until interrupted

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

std::optional<std::uint16_t> parse_port(std::string_view text) {
  std::uint16_t port = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return port;
}

std::optional<std::uint16_t> port_from_arguments(int argc, char** argv) {
  if (argc == 1) return default_port;
  if (argc == 3 && std::string_view(argv[1]) == "--port") return parse_port(argv[2]);
  return std::nullopt;
}

void print_line(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const auto port = port_from_arguments(argc, argv);
  if (!port) {
    std::fprintf(stderr, "usage: dev-server [--port N]\n");
    return 2;
  }
  install_stop_handlers();
  auto server = dev_server::DevServer::start(*port, print_line);
  if (!server) {
    std::fprintf(stderr, "dev-server: %s\n", server.error().c_str());
    return 1;
  }
  print_line("listening on 127.0.0.1:" + std::to_string(server->port()));
  server->run(stop_requested);
  print_line("stopped");
  return 0;
}
