// The busy frame as a game runs it: the whole `process` of a node logged in to an in-process dev
// server whose arrival zone is busy (50 scripted players, 120 monsters), the server ticking at
// 30 Hz on its own thread between the node's 60 frames a second. Back to back, frame follows
// frame with warm caches; paced, frames are 16.7 ms apart and 8 MiB of memory is walked before
// each, as a game's rendering would, so the frame starts with cold caches; spun, the 16.7 ms are
// spent spinning on the clock, touching nothing, so that neither the sleep nor the walk is what
// makes the difference. The time is the frame's own thread CPU time; the socket calls are counted
// by a socket that wraps the real one.
//
// BM_MemoryLine measures what a cold frame pays for each cache line it touches: a chase through
// 1,024 lines (64 KiB) in a shuffled order, each load waiting for the one before, back to back,
// right after the 8 MiB walk, paced as above, and after 16.7 ms of spinning.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client_ext/frame.hpp"
#include "client_ext/net_client.hpp"
#include "server.hpp"
#include "testkit/allocation_watch.hpp"

namespace {

using namespace std::chrono_literals;
using client_ext::Clock;

constexpr double frame_seconds = 1.0 / 60;
constexpr std::size_t disturbance_bytes = 8 * 1024 * 1024;

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct SocketCounts {
  std::size_t sends = 0;
  std::size_t receives = 0;
  std::size_t sent_datagrams = 0;
  std::size_t received_datagrams = 0;
  std::size_t received_bytes = 0;
  std::chrono::steady_clock::duration sending{};
  std::chrono::steady_clock::duration receiving{};
};

// Counts the calls the transport makes, each one system call on the real socket beneath (a
// batch of up to 16 datagrams is one `sendmmsg` or `recvmmsg`), the datagrams they carry, and the
// time spent in them (wall time, read through the vDSO: a frame is not switched out, and a thread
// CPU clock would cost a system call of its own).
class CountingSocket final : public transport::DatagramSocket {
 public:
  explicit CountingSocket(transport::UdpSocket socket) : socket_(std::move(socket)) {}

  std::expected<void, transport::SocketError> set_non_blocking() override {
    return socket_.set_non_blocking();
  }
  std::expected<void, transport::SocketError> connect(
      const transport::SocketAddress& peer) override {
    return socket_.connect(peer);
  }
  std::expected<void, transport::SocketError> send_to(std::span<const std::uint8_t> datagram,
                                                      const transport::SocketAddress& to) override {
    return timed(counts.sends, counts.sending, [&] { return socket_.send_to(datagram, to); });
  }
  std::expected<void, transport::SocketError> send(
      std::span<const std::span<const std::uint8_t>> datagrams) override {
    counts.sent_datagrams += datagrams.size();
    return timed(counts.sends, counts.sending, [&] { return socket_.send(datagrams); });
  }
  std::expected<std::optional<transport::ReceivedDatagram>, transport::SocketError> receive_from(
      std::span<std::uint8_t> buffer) override {
    auto received =
        timed(counts.receives, counts.receiving, [&] { return socket_.receive_from(buffer); });
    if (received && *received) {
      ++counts.received_datagrams;
      counts.received_bytes += (*received)->size;
    }
    return received;
  }
  std::expected<std::size_t, transport::SocketError> receive(
      std::span<transport::ReceiveSlot> slots) override {
    auto filled = timed(counts.receives, counts.receiving, [&] { return socket_.receive(slots); });
    for (std::size_t i = 0; filled && i < *filled; ++i)
      counts.received_bytes += slots[i].datagram.size;
    if (filled) counts.received_datagrams += *filled;
    return filled;
  }

  SocketCounts counts;

 private:
  template <class Call>
  auto timed(std::size_t& calls, std::chrono::steady_clock::duration& inside, Call&& call)
      -> decltype(call()) {
    ++calls;
    const auto start = std::chrono::steady_clock::now();
    auto result = call();
    inside += std::chrono::steady_clock::now() - start;
    return result;
  }

  transport::UdpSocket socket_;
};

// The dev server on a thread of its own, ticking only when told, so that its work runs on
// another core and never overlaps a frame of the node.
class ServerThread {
 public:
  explicit ServerThread(dev_server::DevServer server)
      : server_(std::move(server)), thread_([this] { run(); }) {}
  ~ServerThread() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  std::uint16_t port() const { return port_; }

  void tick() {
    std::unique_lock lock(mutex_);
    ++asked_;
    wake_.notify_all();
    wake_.wait(lock, [this] { return done_ == asked_; });
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || done_ != asked_; });
      if (stop_) return;
      server_.tick();
      ++done_;
      wake_.notify_all();
    }
  }

  dev_server::DevServer server_;
  std::uint16_t port_ = server_.port();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::uint64_t asked_ = 0;
  std::uint64_t done_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

std::unique_ptr<ServerThread> busy_server() {
  auto started = dev_server::DevServer::start(0, [](const std::string&) {});
  if (!started) return nullptr;
  started->game().fill_busy_zone();
  return std::make_unique<ServerThread>(std::move(*started));
}

// A node logged in and in game, its snapshot buffer full: the steady state of a busy zone.
struct BusySession {
  std::unique_ptr<ServerThread> server = busy_server();
  client_ext::NetClient node;
  CountingSocket* socket = nullptr;
  Clock::time_point now = Clock::time_point{} + 1h;
  std::uint64_t frames = 0;

  bool log_in() {
    if (!server) return false;
    node.set_clock([this] { return now; });
    auto bound = transport::UdpSocket::bind(transport::SocketAddress::ipv4(0, 0, 0, 0, 0));
    if (!bound) return false;
    auto counting = std::make_unique<CountingSocket>(std::move(*bound));
    socket = counting.get();
    const client_ext::Login login{transport::SocketAddress::ipv4(127, 0, 0, 1, server->port()),
                                  "Bench Walker", shared::login::password_key("bench", "secret"),
                                  false};
    if (!client_ext::start_connection(node.state(), login, std::move(counting),
                                      std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())))
      return false;
    for (int i = 0; i < 1200 && !steady(); ++i) {
      between_frames();
      frame();
    }
    return steady();
  }

  bool steady() const {
    const auto& s = node.state();
    return node.is_in_game() && s.snapshots.size() == client_ext::snapshot_buffer_cap &&
           s.snapshots.back().monsters.size() >= 120 && s.snapshots.back().players.size() >= 50;
  }

  // The server ticks before every second frame, so that half the frames take in a snapshot.
  void between_frames() {
    if (frames % 2 == 0) server->tick();
  }

  void frame() {
    now +=
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frame_seconds));
    node.process(frame_seconds);
    ++frames;
  }
};

// The frames that are measured, apart from those of the login, so that a profiler can be told to
// count only these (valgrind --toggle-collect=measured_frame*).
[[gnu::noinline]] void measured_frame(BusySession& session) { session.frame(); }

// Touches every cache line of a buffer larger than the core's caches.
void disturb_caches(std::vector<std::uint8_t>& memory) {
  for (std::size_t i = 0; i < memory.size(); i += 64) ++memory[i];
  benchmark::DoNotOptimize(memory.data());
}

struct FrameSample {
  double cpu_seconds = 0;
  std::size_t sends = 0;
  std::size_t receives = 0;
  std::size_t sent_datagrams = 0;
  std::size_t received_datagrams = 0;
  std::size_t allocations = 0;
  double send_seconds = 0;
  double receive_seconds = 0;
};

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Per frame, and apart for the frames that took in datagrams (every second one) and those that
// found the socket empty: the two kinds differ too much for one median to describe either.
void report(benchmark::State& state, const std::vector<FrameSample>& samples) {
  const auto frames = static_cast<double>(samples.size());
  double sends = 0, receives = 0, sent = 0, received = 0, allocations = 0;
  std::vector<double> cpu, own, inside, in_send, in_receive, receiving, quiet;
  std::size_t receiving_calls = 0, quiet_calls = 0, most_receiving = 0, most_quiet = 0;
  for (const auto& sample : samples) {
    sends += static_cast<double>(sample.sends);
    receives += static_cast<double>(sample.receives);
    sent += static_cast<double>(sample.sent_datagrams);
    received += static_cast<double>(sample.received_datagrams);
    allocations += static_cast<double>(sample.allocations);
    cpu.push_back(sample.cpu_seconds * 1e6);
    const double socket_seconds = sample.send_seconds + sample.receive_seconds;
    own.push_back((sample.cpu_seconds - socket_seconds) * 1e6);
    inside.push_back(socket_seconds * 1e6);
    in_send.push_back(sample.send_seconds * 1e6);
    in_receive.push_back(sample.receive_seconds * 1e6);
    const bool receives_any = sample.received_datagrams > 0;
    (receives_any ? receiving : quiet).push_back(sample.cpu_seconds * 1e6);
    const auto calls = sample.sends + sample.receives;
    (receives_any ? receiving_calls : quiet_calls) += calls;
    auto& most = receives_any ? most_receiving : most_quiet;
    most = std::max(most, calls);
  }
  const auto per = [](std::size_t total, std::size_t count) {
    return count ? static_cast<double>(total) / static_cast<double>(count) : 0.0;
  };
  // The system calls of the two kinds of frame, on average and at most.
  state.counters["receiving_syscalls/frame"] = per(receiving_calls, receiving.size());
  state.counters["receiving_syscalls_max"] = static_cast<double>(most_receiving);
  state.counters["quiet_syscalls/frame"] = per(quiet_calls, quiet.size());
  state.counters["quiet_syscalls_max"] = static_cast<double>(most_quiet);
  state.counters["datagrams_sent/frame"] = sent / frames;
  state.counters["datagrams_received/frame"] = received / frames;
  state.counters["median_us"] = median(cpu);
  state.counters["receiving_median_us"] = median(receiving);
  state.counters["quiet_median_us"] = median(quiet);
  // The frame less the time inside the socket calls: our own code.
  state.counters["user_median_us"] = median(own);
  // The time inside them, apart: the system calls' own cost.
  state.counters["socket_median_us"] = median(inside);
  state.counters["send_median_us"] = median(in_send);
  state.counters["receive_median_us"] = median(in_receive);
  state.counters["syscalls/frame"] = (sends + receives) / frames;
  state.counters["sends/frame"] = sends / frames;
  state.counters["receives/frame"] = receives / frames;
  state.counters["allocations/frame"] = allocations / frames;
}

enum class Gap { None, Walk, SleepAndWalk, Spin };

// Waits out the rest of the frame without touching memory or leaving the core.
void spin_until(Clock::time_point deadline) {
  while (Clock::now() < deadline) benchmark::ClobberMemory();
}

void BM_BusyFrame(benchmark::State& state, Gap gap) {
  BusySession session;
  if (!session.log_in()) {
    state.SkipWithError("could not get into the busy zone");
    return;
  }
  std::vector<std::uint8_t> memory(disturbance_bytes);
  std::vector<FrameSample> samples;
  samples.reserve(static_cast<std::size_t>(state.max_iterations));
  const auto received_before = session.socket->counts.received_bytes;
  auto deadline = Clock::now();
  for (auto _ : state) {
    session.between_frames();
    deadline +=
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frame_seconds));
    if (gap == Gap::SleepAndWalk) {
      std::this_thread::sleep_until(deadline);
      disturb_caches(memory);
    } else if (gap == Gap::Spin) {
      spin_until(deadline);
    }
    const auto before = session.socket->counts;
    AllocationWatch watch;
    const double start = thread_cpu_seconds();
    measured_frame(session);
    const double seconds = thread_cpu_seconds() - start;
    const auto& after = session.socket->counts;
    samples.push_back({seconds, after.sends - before.sends, after.receives - before.receives,
                       after.sent_datagrams - before.sent_datagrams,
                       after.received_datagrams - before.received_datagrams, watch.count(),
                       std::chrono::duration<double>(after.sending - before.sending).count(),
                       std::chrono::duration<double>(after.receiving - before.receiving).count()});
    state.SetIterationTime(seconds);
  }
  report(state, samples);
  state.counters["received_bytes/frame"] =
      static_cast<double>(session.socket->counts.received_bytes - received_before) /
      static_cast<double>(samples.size());
  if (!session.steady()) state.SkipWithError("the node left the busy zone");
}

BENCHMARK_CAPTURE(BM_BusyFrame, back_to_back, Gap::None)
    ->Iterations(3000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BusyFrame, paced, Gap::SleepAndWalk)
    ->Iterations(600)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BusyFrame, spun, Gap::Spin)
    ->Iterations(600)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

constexpr std::size_t chase_lines = 1024;

// One 64-byte line per step, visited in a shuffled cycle, so that the prefetchers cannot guess
// the next line and each load waits for the one before.
std::vector<std::uint64_t> chase_cycle() {
  std::vector<std::size_t> order(chase_lines);
  for (std::size_t i = 0; i < chase_lines; ++i) order[i] = i;
  std::uint64_t seed = 0x9e3779b97f4a7c15;
  for (std::size_t i = chase_lines - 1; i > 0; --i) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    std::swap(order[i], order[(seed >> 33) % (i + 1)]);
  }
  constexpr std::size_t words = 64 / sizeof(std::uint64_t);
  std::vector<std::uint64_t> cycle(chase_lines * words);
  for (std::size_t i = 0; i < chase_lines; ++i)
    cycle[order[i] * words] = order[(i + 1) % chase_lines] * words;
  return cycle;
}

void BM_MemoryLine(benchmark::State& state, Gap gap) {
  auto cycle = chase_cycle();
  std::vector<std::uint8_t> memory(disturbance_bytes);
  std::vector<double> samples;
  auto deadline = Clock::now();
  for (auto _ : state) {
    deadline += std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(frame_seconds));
    if (gap == Gap::SleepAndWalk) std::this_thread::sleep_until(deadline);
    if (gap == Gap::Walk || gap == Gap::SleepAndWalk) disturb_caches(memory);
    if (gap == Gap::Spin) spin_until(deadline);
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t at = 0;
    for (std::size_t i = 0; i < chase_lines; ++i) at = cycle[at];
    benchmark::DoNotOptimize(at);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    samples.push_back(seconds * 1e9 / chase_lines);
    state.SetIterationTime(seconds);
  }
  state.counters["ns_per_line"] = median(samples);
}

BENCHMARK_CAPTURE(BM_MemoryLine, back_to_back, Gap::None)
    ->Iterations(3000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MemoryLine, walked, Gap::Walk)
    ->Iterations(300)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MemoryLine, paced, Gap::SleepAndWalk)
    ->Iterations(300)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MemoryLine, spun, Gap::Spin)
    ->Iterations(300)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
