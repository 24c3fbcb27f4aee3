/*
 * Starts a child program with its standard output and error joined in one pipe, and lets the
 * caller read that pipe with time limits, signal the child and collect its exit code. A pid_ above
 * zero means a child not yet reaped; wait_for_exit resets it to -1, so later signals and the
 * destructor leave that process id alone.
 */
#include "testkit/program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

extern char** environ;

namespace testkit {

Program::Program(const std::string& path, std::vector<std::string> args) {
  int ends[2];
  if (pipe(ends) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, ends[0]);
  args.insert(args.begin(), path);
  std::vector<char*> argv;
  // These pointers lead into the strings of args, so args must not change until the spawn is over.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // Were the parent to keep this write end open, reads would not reach end of file when the child
  // exits.
  close(ends[1]);
  out_ = ends[0];
}

Program::~Program() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) close(out_);
}

std::string Program::read_line(int seconds) {
  std::string line;
  char c = 0;
  while (line.empty() || line.back() != '\n') {
    // The time limit starts again for each byte. On a timeout or end of file the part read so far
    // is returned.
    if (!readable(seconds * 1000) || read(out_, &c, 1) != 1) return line;
    line.push_back(c);
  }
  line.pop_back();
  return line;
}

std::string Program::read_all(int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::string text;
  char buffer[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    if (!readable(100)) continue;
    const auto got = read(out_, buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

void Program::send_signal(int signal) {
  if (pid_ > 0) kill(pid_, signal);
}

int Program::wait_for_exit() {
  if (pid_ <= 0) return -1;
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Program::readable(int milliseconds) const {
  pollfd p{out_, POLLIN, 0};
  return poll(&p, 1, milliseconds) > 0;
}

}  // namespace testkit
