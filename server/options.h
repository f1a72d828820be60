#pragma once
// The command line of tavro-relay. Parsing is separate from the program so that every bad
// argument can be tested: the result is either options to run with, a request for the help
// text, or a message saying what is wrong.

#include <string>
#include <vector>

#include "server.h"

namespace relay {

struct ParsedArgs {
  enum class Kind { Run, Help, Error } kind = Kind::Run;
  ServerOptions options;
  std::string message;  // the error, for Kind::Error
};

ParsedArgs parse_args(const std::vector<std::string>& args);
std::string usage();

}  // namespace relay
