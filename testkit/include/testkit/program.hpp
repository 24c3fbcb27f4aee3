#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testkit {

// A built program run as a child, with standard input on /dev/null (so it never sees a
// terminal) and its standard output and error together on one pipe. Killed if it is still
// running at the end.
class Program {
 public:
  Program(const std::string& path, std::vector<std::string> args);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool started() const { return pid_ > 0; }

  // The next line without its end, waiting at most `seconds`.
  std::string read_line(int seconds);
  // Everything up to the end of the output, waiting at most `seconds` in all.
  std::string read_all(int seconds);
  void send_signal(int signal);
  // The exit status; -1 when it ended by a signal.
  int wait_for_exit();

 private:
  bool readable(int milliseconds) const;

  pid_t pid_ = -1;
  int out_ = -1;
};

}  // namespace testkit
