#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>

#include "client_ext/frame.hpp"
#include "client_ext/net_client.hpp"
#include "server.hpp"
#include "transport/udp_socket.hpp"

namespace {

using client_ext::Clock;

// A real UDP socket that loses, and holds back to reorder, a share of the datagrams it carries.
class LossySocket final : public transport::DatagramSocket {
 public:
  LossySocket(transport::UdpSocket socket, double loss, double reorder, std::uint32_t seed)
      : socket_(std::move(socket)), loss_(loss), reorder_(reorder), random_(seed) {}

  std::expected<void, transport::SocketError> set_non_blocking() override {
    return socket_.set_non_blocking();
  }
  std::expected<void, transport::SocketError> send_to(std::span<const std::uint8_t> datagram,
                                                      const transport::SocketAddress& to) override {
    if (chance(loss_)) return {};
    if (chance(reorder_)) {
      held_.assign(datagram.begin(), datagram.end());
      held_to_ = to;
      return {};
    }
    auto sent = socket_.send_to(datagram, to);
    if (!held_.empty()) {
      (void)socket_.send_to(held_, held_to_);
      held_.clear();
    }
    return sent;
  }
  std::expected<std::optional<transport::ReceivedDatagram>, transport::SocketError> receive_from(
      std::span<std::uint8_t> buffer) override {
    for (;;) {
      auto received = socket_.receive_from(buffer);
      if (!received || !*received || !chance(loss_)) return received;
    }
  }

 private:
  bool chance(double p) { return std::uniform_real_distribution<>(0, 1)(random_) < p; }

  transport::UdpSocket socket_;
  double loss_;
  double reorder_;
  std::mt19937 random_;
  std::vector<std::uint8_t> held_;
  transport::SocketAddress held_to_;
};

class PredictionSession : public ::testing::Test {
 protected:
  void connect(double loss, double reorder) {
    auto started = dev_server::DevServer::start(0, [](const std::string&) {});
    ASSERT_TRUE(started) << started.error();
    server = std::make_unique<dev_server::DevServer>(std::move(*started));
    node.set_clock([this] { return now; });
    auto socket = transport::UdpSocket::bind(transport::SocketAddress::ipv4(0, 0, 0, 0, 0));
    ASSERT_TRUE(socket);
    const client_ext::Login login{transport::SocketAddress::ipv4(127, 0, 0, 1, server->port()),
                                  "Walker", shared::login::password_key("walker", "secret"), false};
    const auto unix_now = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    ASSERT_TRUE(client_ext::start_connection(
        node.state(), login, std::make_unique<LossySocket>(std::move(*socket), loss, reorder, 11),
        unix_now));
    for (int i = 0; i < 600 && !node.is_in_game(); ++i) frame();
    ASSERT_TRUE(node.is_in_game());
  }

  // One frame of a little more than one step, so that every frame makes exactly one input.
  void frame() {
    now += std::chrono::microseconds(33'340);
    node.process(1.0 / 30 + 1e-5);
    server->tick();
    record_prediction();
  }

  void record_prediction() {
    const auto& s = node.state();
    if (s.input_seq != 0) predicted_after[s.input_seq] = s.predicted_state;
  }

  // The server's own state of this player in the newest snapshot, and the input it reflects.
  std::pair<shared::PlayerState, std::uint32_t> server_view() const {
    const auto& newest = node.state().snapshots.back();
    for (const auto& [id, state] : newest.players) {
      if (id == *node.state().my_id) return {state, newest.ack};
    }
    ADD_FAILURE() << "no own entry";
    return {};
  }

  void walk(int frames, std::int32_t dx, std::int32_t dy) {
    node.set_input(dx, dy, false, false);
    for (int i = 0; i < frames; ++i) frame();
  }

  // Every snapshot from now on shows the server in the state the node predicted for the
  // input it names.
  void expect_agreement(int frames, std::int32_t dx, std::int32_t dy) {
    node.set_input(dx, dy, false, false);
    int checked = 0;
    for (int i = 0; i < frames; ++i) {
      frame();
      const auto [state, ack] = server_view();
      if (!predicted_after.contains(ack)) continue;
      ASSERT_EQ(state, predicted_after.at(ack)) << "input " << ack;
      ++checked;
    }
    EXPECT_GT(checked, frames / 2);
  }

  client_ext::NetClient node;
  std::unique_ptr<dev_server::DevServer> server;
  Clock::time_point now = Clock::time_point{} + std::chrono::hours(1);
  std::map<std::uint32_t, shared::PlayerState> predicted_after;
};

TEST_F(PredictionSession, OnACleanLinkEveryAcknowledgedStateIsThePredictedOne) {
  connect(0.0, 0.0);
  expect_agreement(60, 1, 0);
  expect_agreement(30, 1, 1);
  expect_agreement(30, -1, 1);
  expect_agreement(10, 0, 0);
}

// Lost and late inputs make the server skip some, so the node mispredicts for a while; once
// the corrections are in, the two agree again.
TEST_F(PredictionSession, OverALossyPathThePredictionConverges) {
  connect(0.1, 0.1);
  walk(60, 1, 0);
  walk(60, 0, 1);
  walk(30, 0, 0);
  expect_agreement(60, 1, -1);
}

}  // namespace
