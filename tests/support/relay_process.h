#pragma once
// Test support: the tavro-relay program as a child process, its standard output and error read
// through pipes, killed (if still running) with the object.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace relay::testing {

inline const std::string RELAY = std::string(TAVRO_BIN_DIR) + "/tavro-relay";

// A child tavro-relay with its stdout and stderr read through pipes; `nofile`, when set, is the
// descriptor limit (soft and hard) it starts under.
class RelayProcess {
 public:
  explicit RelayProcess(std::vector<std::string> args, rlim_t nofile = 0) {
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) return;
    _pid = ::fork();
    if (_pid == 0) {
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      ::close(out[0]);
      ::close(err[0]);
      if (nofile) {
        rlimit rl{nofile, nofile};
        ::setrlimit(RLIMIT_NOFILE, &rl);
      }
      std::vector<char*> argv{const_cast<char*>(RELAY.c_str())};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(RELAY.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    _out = ::fdopen(out[0], "r");
    _err = err[0];
  }
  ~RelayProcess() {
    if (_pid > 0 && !_reaped) {
      ::kill(_pid, SIGKILL);
      wait();
    }
    if (_out) std::fclose(_out);
    if (_err >= 0) ::close(_err);
  }
  // The first line of standard output.
  std::string line() {
    char buf[512];
    if (!_out || !std::fgets(buf, sizeof buf, _out)) return "";
    return buf;
  }
  // The port in "... listening on ws://127.0.0.1:PORT/ws".
  unsigned short port() {
    std::string l = line();
    auto slash = l.rfind("/ws");
    auto colon = l.rfind(':', slash);
    if (slash == std::string::npos || colon == std::string::npos) return 0;
    return static_cast<unsigned short>(std::stoi(l.substr(colon + 1, slash - colon - 1)));
  }
  // Standard error up to and including the first line holding `text` (all of it, should the
  // relay end first); what was read stays part of `all_stderr`.
  std::string stderr_until(const std::string& text) {
    std::size_t at;
    while ((at = _err_read.find(text)) == std::string::npos ||
           _err_read.find('\n', at) == std::string::npos) {
      if (!_read_err()) return _err_read;
    }
    return _err_read.substr(0, _err_read.find('\n', at) + 1);
  }
  // Everything the relay writes to standard error, once it has ended.
  std::string all_stderr() {
    while (_read_err()) {
    }
    return _err_read;
  }
  void signal(int sig) { ::kill(_pid, sig); }
  // The exit code, or 128 + the signal that ended it.
  int wait() {
    int status = 0;
    ::waitpid(_pid, &status, 0);
    _reaped = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t _pid = -1;
  bool _reaped = false;
  bool _read_err() {
    char buf[4096];
    const ssize_t n = _err >= 0 ? ::read(_err, buf, sizeof buf) : -1;
    if (n <= 0) return false;
    _err_read.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  FILE* _out = nullptr;
  int _err = -1;
  std::string _err_read;
};

}  // namespace relay::testing
