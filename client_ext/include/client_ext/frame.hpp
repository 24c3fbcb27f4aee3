#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "client_ext/state.hpp"
#include "shared/login.hpp"
#include "shared/wire.hpp"
#include "transport/udp_socket.hpp"

// The frame loop and the rules it runs over the state record. Each takes the state and the
// values it needs (frame time, monotonic time) and reaches for nothing else.
namespace client_ext {

void process(NetClientState& state, double delta, Clock::time_point now);

// Applies one message of the reliable channel.
void apply_message(NetClientState& state, shared::ServerMessage message);
void apply_snapshot(NetClientState& state, shared::Snapshot snapshot, Clock::time_point now);

// Held controls.
void set_input(NetClientState& state, std::int32_t dx, std::int32_t dy, bool attack, bool dash);
void set_aim(NetClientState& state, float angle, float distance);
void use_ability(NetClientState& state, std::int32_t slot);

// Turns frame time into input steps, predicting each and sending the newest inputs.
void run_input_steps(NetClientState& state, float delta);
// Replays the inputs the server has not applied yet on top of its state of the player.
void reconcile(NetClientState& state, const shared::PlayerState& server_state, std::uint32_t ack);
void advance_render_clock(NetClientState& state, double delta, Clock::time_point now);
// Matches the entries of the interpolation window's snapshots when it has moved to another pair.
void update_window_matches(NetClientState& state);
void release_events(NetClientState& state);

// Queues a request on the reliable channel when in game; dropped otherwise.
void send_request(NetClientState& state, const shared::ClientMessage& message);

struct Login {
  transport::SocketAddress server;
  std::string name;  // already cleaned
  shared::login::Key key;
  bool girl = false;
};

// Replaces the connection with a new attempt over `socket`, clearing what the last login left.
// False, with the error printed, when the transport cannot start; the old connection then stays.
bool start_connection(NetClientState& state, const Login& login,
                      std::unique_ptr<transport::DatagramSocket> socket,
                      std::chrono::nanoseconds unix_time);

// Drops the connection after telling the server, as leaving the tree does.
void leave_server(NetClientState& state);

}  // namespace client_ext
