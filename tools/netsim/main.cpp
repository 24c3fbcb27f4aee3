// netsim: a UDP proxy on loopback that delays, jitters, loses, duplicates and reorders datagrams
// between clients and a server, in both directions.
//
//   netsim --listen PORT --forward HOST:PORT [--delay MS] [--jitter MS] [--loss PCT] [--dup PCT]
//          [--reorder PCT] [--seed N]
//
// --listen 0 binds a free port. Runs until SIGINT or SIGTERM, then prints what it did.

#include <arpa/inet.h>
#include <netdb.h>

#include <atomic>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "proxy.hpp"

namespace {

using transport::SocketAddress;

std::atomic<bool> stop_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void request_stop(int) { stop_requested = true; }

// Without SA_RESTART, so that a signal cuts the wait short.
void install_stop_handlers() {
  struct sigaction action {};
  action.sa_handler = request_stop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

template <class T>
std::optional<T> parse_number(std::string_view text) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> parse_percent(std::string_view text) {
  const auto value = parse_number<double>(text);
  if (!value || !(*value >= 0 && *value <= 100)) return std::nullopt;
  return value;
}

std::optional<std::chrono::milliseconds> parse_milliseconds(std::string_view text) {
  const auto value = parse_number<std::uint32_t>(text);
  if (!value) return std::nullopt;
  return std::chrono::milliseconds(*value);
}

// HOST:PORT, where HOST is a numeric IPv4 address or a name that resolves to one.
std::optional<SocketAddress> parse_forward(std::string_view text) {
  if (auto numeric = SocketAddress::parse_ipv4(text)) return numeric;
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto port = parse_number<std::uint16_t>(text.substr(colon + 1));
  if (!port) return std::nullopt;
  const std::string host(text.substr(0, colon));
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return std::nullopt;
  SocketAddress address;
  std::memcpy(address.ip.data(), &reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr,
              4);
  address.port = *port;
  ::freeaddrinfo(found);
  return address;
}

// False when the option is unknown or its value malformed.
bool apply_option(std::string_view name, std::string_view value, netsim::Settings& settings) {
  auto& conditions = settings.conditions;
  auto set = [](auto parsed, auto& field) {
    if (parsed) field = *parsed;
    return parsed.has_value();
  };
  if (name == "--listen") return set(parse_number<std::uint16_t>(value), settings.listen_port);
  if (name == "--forward") return set(parse_forward(value), settings.forward);
  if (name == "--delay") return set(parse_milliseconds(value), conditions.delay);
  if (name == "--jitter") return set(parse_milliseconds(value), conditions.jitter);
  if (name == "--loss") return set(parse_percent(value), conditions.loss);
  if (name == "--dup") return set(parse_percent(value), conditions.duplication);
  if (name == "--reorder") return set(parse_percent(value), conditions.reordering);
  if (name == "--seed") return set(parse_number<std::uint64_t>(value), settings.seed);
  return false;
}

std::optional<netsim::Settings> settings_from_arguments(int argc, char** argv) {
  netsim::Settings settings;
  bool listen_given = false;
  bool forward_given = false;
  if (argc % 2 != 1) return std::nullopt;
  for (int i = 1; i < argc; i += 2) {
    const std::string_view name = argv[i];
    if (!apply_option(name, argv[i + 1], settings)) return std::nullopt;
    listen_given |= name == "--listen";
    forward_given |= name == "--forward";
  }
  if (!listen_given || !forward_given) return std::nullopt;
  return settings;
}

std::string summary_of(std::string_view name, const netsim::DirectionStats& stats) {
  return std::string(name) + " passed " + std::to_string(stats.passed) + " dropped " +
         std::to_string(stats.dropped) + " duplicated " + std::to_string(stats.duplicated) +
         " reordered " + std::to_string(stats.reordered);
}

void print_line(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const auto settings = settings_from_arguments(argc, argv);
  if (!settings) {
    std::fprintf(stderr,
                 "usage: netsim --listen PORT --forward HOST:PORT [--delay MS] [--jitter MS] "
                 "[--loss PCT] [--dup PCT] [--reorder PCT] [--seed N]\n");
    return 2;
  }
  install_stop_handlers();
  auto proxy = netsim::Proxy::open(*settings, [] {
    return std::chrono::duration_cast<netsim::Duration>(
        std::chrono::steady_clock::now().time_since_epoch());
  });
  if (!proxy) {
    std::fprintf(stderr, "netsim: %s\n", proxy.error().c_str());
    return 1;
  }
  print_line("netsim listening on 127.0.0.1:" + std::to_string(proxy->port()));
  // The wait is bounded so that a signal landing just before it is still seen promptly.
  while (!stop_requested) proxy->service(std::chrono::milliseconds(200));
  print_line(
      "netsim stopped: " + summary_of("to server", proxy->stats(netsim::Direction::ToServer)) +
      "; " + summary_of("to client", proxy->stats(netsim::Direction::ToClient)));
  return 0;
}
