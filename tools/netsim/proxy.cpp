/*
 * Relays datagrams between clients and one server, holding each copy until its due time. Every
 * client gets its own upstream socket, so a reply is matched to its client by the socket it
 * arrives on. Each call to service polls the sockets, passes arrivals through the impairment into
 * held_, sends what is due and closes idle clients. The poll set is a snapshot of clients_, so
 * whatever adds or removes a client must set poll_set_stale_.
 */
#include "proxy.hpp"

#include <algorithm>
#include <ctime>
#include <utility>

namespace netsim {
namespace {

using transport::SocketAddress;

// Datagrams taken from one socket per wake, so that a flooding peer cannot starve the others.
constexpr int receive_budget = 64;

// Packs the four address bytes above the 16-bit port, 48 bits in all, so two different IPv4
// endpoints never share a key.
std::uint64_t key_of(const SocketAddress& address) {
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < 4; ++i) key = key << 8 | address.ip[i];
  return key << 16 | address.port;
}

// The server sees clients from loopback when it is on loopback, and the upstream sockets stay
// unreachable from elsewhere.
SocketAddress upstream_local(const SocketAddress& forward) {
  return forward.ip[0] == 127 ? SocketAddress::ipv4(127, 0, 0, 1, 0)
                              : SocketAddress::ipv4(0, 0, 0, 0, 0);
}

// Splits 1.5 s into 1 second and 500000000 nanoseconds. The wait must not be negative, which
// wait_for ensures.
timespec to_timespec(Duration wait) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
  return {static_cast<std::time_t>(seconds.count()), static_cast<long>((wait - seconds).count())};
}

}  // namespace

std::expected<Proxy, std::string> Proxy::open(const Settings& settings, Clock clock) {
  if (settings.forward.ipv6) return std::unexpected("only IPv4 servers can be forwarded to");
  auto listener = open_socket(SocketAddress::ipv4(127, 0, 0, 1, settings.listen_port));
  if (!listener) {
    return std::unexpected("cannot listen on 127.0.0.1:" + std::to_string(settings.listen_port) +
                           ": " + listener.error().text());
  }
  // Read back from the socket because a requested port of 0 lets the system choose one.
  const auto local = listener->local_address();
  if (!local) return std::unexpected("cannot read the listening address: " + local.error().text());
  return Proxy(settings, std::move(clock), std::move(*listener), local->port);
}

Proxy::Proxy(const Settings& settings, Clock clock, Socket listener, std::uint16_t port)
    : settings_(settings),
      clock_(std::move(clock)),
      impairment_(settings.conditions, settings.seed),
      listener_(std::move(listener)),
      port_(port),
      buffer_(std::make_unique<std::array<std::uint8_t, 65536>>()) {}

// One round of work, to be called repeatedly. The clock is read again after the wait, so that
// copies falling due meanwhile leave in this round. Sending comes before closing, since a copy
// whose client is gone can no longer be sent.
void Proxy::service(Duration longest) {
  if (poll_set_stale_) rebuild_poll_set();
  const auto wait = to_timespec(wait_for(clock_(), longest));
  // A timeout or an interrupting signal skips only the receiving; due copies are still sent.
  if (::ppoll(poll_set_.data(), poll_set_.size(), &wait, nullptr) > 0) receive_ready();
  const auto now = clock_();
  send_due(now);
  close_idle(now);
}

// With the next copy due in 5 ms and a longest wait of 200 ms this gives 5 ms, and with an overdue
// copy 0.
Duration Proxy::wait_for(Duration now, Duration longest) const {
  if (held_.empty()) return std::max(Duration{0}, longest);
  return std::clamp(held_.top().due - now, Duration{0}, std::max(Duration{0}, longest));
}

void Proxy::receive_ready() {
  const auto now = clock_();
  if (poll_set_[0].revents != 0) receive_from_clients(now);
  // poll_set_ and poll_keys_ share their indexes, with the listener at 0. Clients accepted just
  // above are not in either yet, so the indexes stay valid throughout the loop.
  for (std::size_t i = 1; i < poll_set_.size(); ++i) {
    if (poll_set_[i].revents != 0) receive_from_server(poll_keys_[i], now);
  }
}

void Proxy::receive_from_clients(Duration now) {
  for (int i = 0; i < receive_budget; ++i) {
    const auto received = listener_.receive_from(*buffer_);
    if (!received || !*received) return;
    // A datagram larger than the buffer cannot be relayed whole.
    if ((*received)->size > buffer_->size()) continue;
    const auto datagram = std::span<const std::uint8_t>(buffer_->data(), (*received)->size);
    const auto key = key_of((*received)->from);
    auto* client = client_for(key, (*received)->from, now);
    if (!client) {
      ++stats_of(Direction::ToServer).received;
      ++stats_of(Direction::ToServer).dropped;
      continue;
    }
    admit(Direction::ToServer, key, *client, datagram, now);
  }
}

void Proxy::receive_from_server(std::uint64_t key, Duration now) {
  const auto found = clients_.find(key);
  if (found == clients_.end()) return;
  for (int i = 0; i < receive_budget; ++i) {
    const auto received = found->second.upstream.receive_from(*buffer_);
    if (!received || !*received) return;
    // Only the server may answer through a client's upstream socket.
    if ((*received)->from != settings_.forward || (*received)->size > buffer_->size()) continue;
    // Set only after the sender check, so datagrams from strangers do not keep a client open.
    found->second.last_active = now;
    admit(Direction::ToClient, key, found->second,
          std::span<const std::uint8_t>(buffer_->data(), (*received)->size), now);
  }
}

// Finds the client or opens a mapping for it, and marks it active. Returns null when the table is
// full or no upstream socket can be opened; the caller then counts the datagram as dropped.
Proxy::Client* Proxy::client_for(std::uint64_t key, const SocketAddress& address, Duration now) {
  if (const auto found = clients_.find(key); found != clients_.end()) {
    found->second.last_active = now;
    return &found->second;
  }
  if (clients_.size() >= settings_.max_clients) return nullptr;
  auto upstream = open_socket(upstream_local(settings_.forward));
  if (!upstream) return nullptr;
  poll_set_stale_ = true;
  auto& client =
      clients_.emplace(key, Client{address, std::move(*upstream), now, {}}).first->second;
  return &client;
}

// Puts a datagram through the impairment and queues its copies. Order is kept separately for each
// client and direction. A lost datagram counts once as dropped, but so does each copy that hold
// refuses, so one received datagram can add two.
void Proxy::admit(Direction direction, std::uint64_t key, Client& client,
                  std::span<const std::uint8_t> datagram, Duration now) {
  auto& stats = stats_of(direction);
  ++stats.received;
  const auto delivery =
      impairment_.plan(now, client.in_order_due[static_cast<std::size_t>(direction)]);
  if (delivery.copies == 0) ++stats.dropped;
  if (delivery.duplicated()) ++stats.duplicated;
  stats.reordered += delivery.reordered;
  for (std::uint8_t i = 0; i < delivery.copies; ++i) {
    if (!hold(direction, key, datagram, delivery.due[i])) ++stats.dropped;
  }
}

// Refuses a copy that would exceed either limit, before changing any state. held_bytes_ must match
// the bytes in held_, so each push here is paired with the subtraction in send_due.
bool Proxy::hold(Direction direction, std::uint64_t key, std::span<const std::uint8_t> datagram,
                 Duration due) {
  if (held_.size() >= settings_.max_held ||
      held_bytes_ + datagram.size() > settings_.max_held_bytes)
    return false;
  held_bytes_ += datagram.size();
  held_.push(Held{due, next_serial_++, direction, key, {datagram.begin(), datagram.end()}});
  return true;
}

void Proxy::send_due(Duration now) {
  while (!held_.empty() && held_.top().due <= now) {
    const auto& held = held_.top();
    ++(send(held) ? stats_of(held.direction).passed : stats_of(held.direction).dropped);
    // The reference points into the queue, so its size has to be taken before the pop.
    held_bytes_ -= held.bytes.size();
    held_.pop();
  }
}

bool Proxy::send(const Held& held) {
  const auto found = clients_.find(held.client);
  // The client's mapping may have closed while its datagram waited.
  if (found == clients_.end()) return false;
  const auto sent = held.direction == Direction::ToServer
                        ? found->second.upstream.send_to(held.bytes, settings_.forward)
                        : listener_.send_to(held.bytes, found->second.address);
  return sent.has_value();
}

// Scans the clients at most about once a second, so a mapping may outlive client_idle by roughly
// that long. Copies still held for a closed client are counted as dropped when they fall due.
void Proxy::close_idle(Duration now) {
  if (now < next_idle_check_) return;
  next_idle_check_ = now + std::chrono::seconds(1);
  const auto closed = std::erase_if(clients_, [&](const auto& entry) {
    return now - entry.second.last_active >= settings_.client_idle;
  });
  if (closed > 0) poll_set_stale_ = true;
}

void Proxy::rebuild_poll_set() {
  poll_set_.assign(1, pollfd{listener_.native_handle(), POLLIN, 0});
  // The 0 only fills the listener's slot, keeping each client's key at the index of its socket.
  poll_keys_.assign(1, 0);
  for (const auto& [key, client] : clients_) {
    poll_set_.push_back(pollfd{client.upstream.native_handle(), POLLIN, 0});
    poll_keys_.push_back(key);
  }
  poll_set_stale_ = false;
}

}  // namespace netsim
