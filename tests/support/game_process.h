#pragma once
// Test support: one copy of the game program (or another program the tests start: Redis,
// HAProxy) as a child process with an environment and arguments of the test's choosing. Its
// standard output and error are read on a thread into lines, each stamped with the moment it came
// in, so a test can wait for a line and tell how long after something else it appeared. The process
// is killed (if still running) with the object.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tavro::testing {

class GameProcess {
 public:
  using Clock = std::chrono::steady_clock;
  struct Line {
    Clock::time_point at;
    std::string text;
  };

  GameProcess(const std::string& program, const std::vector<std::string>& env,
              const std::vector<std::string>& args = {}) {
    int out[2];
    if (::pipe(out) != 0) return;
    _pid = ::fork();
    if (_pid == 0) {
      ::dup2(out[1], 1);
      ::dup2(out[1], 2);
      ::close(out[0]);
      ::close(out[1]);
      std::vector<char*> envp;
      for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
      envp.push_back(nullptr);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execve(program.c_str(), argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(out[1]);
    _reader = std::thread([this, fd = out[0]] {
      FILE* in = ::fdopen(fd, "r");
      char buf[1024];
      while (in && std::fgets(buf, sizeof buf, in)) {
        std::string l = buf;
        if (!l.empty() && l.back() == '\n') l.pop_back();
        std::lock_guard lock(_mu);
        _lines.push_back({Clock::now(), std::move(l)});
        _cv.notify_all();
      }
      if (in) std::fclose(in);
      std::lock_guard lock(_mu);
      _ended = true;
      _cv.notify_all();
    });
  }
  ~GameProcess() {
    kill();
    if (_reader.joinable()) _reader.join();
  }
  GameProcess(const GameProcess&) = delete;
  GameProcess& operator=(const GameProcess&) = delete;

  bool ok() const { return _pid > 0; }

  // The first line from `from` on that starts with `prefix` (or, with `anywhere`, holds it),
  // waiting up to `limit` for it.
  std::optional<Line> wait_for(const std::string& prefix, std::chrono::milliseconds limit,
                               std::size_t from = 0, bool anywhere = false) {
    std::unique_lock lock(_mu);
    std::optional<Line> found;
    _cv.wait_for(lock, limit, [&] {
      for (std::size_t i = from; i < _lines.size(); ++i) {
        const auto at = _lines[i].text.find(prefix);
        if (anywhere ? at != std::string::npos : at == 0) {
          found = _lines[i];
          return true;
        }
      }
      return _ended;
    });
    return found;
  }
  // Every line so far that starts with `prefix`.
  std::vector<Line> lines(const std::string& prefix = "") const {
    std::lock_guard lock(_mu);
    std::vector<Line> out;
    for (const Line& l : _lines)
      if (l.text.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
  std::string all() const {
    std::string s;
    for (const Line& l : lines()) s += l.text + "\n";
    return s;
  }
  void kill() {
    if (_pid > 0 && !_reaped) {
      ::kill(_pid, SIGKILL);
      ::waitpid(_pid, nullptr, 0);
      _reaped = true;
    }
  }

 private:
  pid_t _pid = -1;
  bool _reaped = false;
  std::thread _reader;
  mutable std::mutex _mu;
  std::condition_variable _cv;
  std::vector<Line> _lines;
  bool _ended = false;
};

}  // namespace tavro::testing
