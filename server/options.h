#pragma once
// The command line of tavro-relay. Parsing is separate from the program so that every bad
// argument can be tested: the result is either options to run with, a request for the help
// text or the version, or a message saying what is wrong. Every option can also come from the
// environment (TAVRO_RELAY_ and its name); the command line wins.

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "server.h"

namespace relay {

struct ParsedArgs {
  enum class Kind { Run, Help, Version, Error } kind = Kind::Run;
  ServerOptions options;
  std::string message;  // the error, for Kind::Error
};

// `env` reads one environment variable (nullptr when unset).
ParsedArgs parse_args(
    const std::vector<std::string>& args,
    const std::function<const char*(const char*)>& env = [](const char* n) {
      return static_cast<const char*>(std::getenv(n));
    });
std::string usage();

}  // namespace relay
