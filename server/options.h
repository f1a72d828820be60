#pragma once
// The command line of tavro-relay. Parsing is separate from the program so that every bad
// argument can be tested: the result is either options to run with, a request for the help
// text or the version, or a message saying what is wrong. Every option can also come from the
// environment (TAVRO_RELAY_ and its name); the command line wins.
//
// Each option is one row of one table (`option_table`): its flag, the name of its value, what it
// does, the default it shows (worked out from a default `ServerOptions`, never typed twice) and
// how its value is read. `--help` is printed from that table and the manual page's OPTIONS and
// ENVIRONMENT are written from it when the package is built, so the three never disagree. A new
// option is a new row.

#include <cstdlib>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "server.h"

namespace relay {

struct ParsedArgs {
  enum class Kind { Run, Help, Version, Error } kind = Kind::Run;
  ServerOptions options;
  std::string message;  // the error, for Kind::Error
};

struct OptionSpec {
  const char* flag;   // "--idle"
  const char* value;  // the value's name in the usage ("SECONDS"); nullptr for a switch
  const char* help;   // what it does, in sentences, for --help and the manual
  // The default as the usage shows it, from a default ServerOptions; nullptr when there is none
  // worth showing (a switch is off, an unset URL is simply not used).
  std::string (*shown_default)(const ServerOptions& defaults);
  // Applies the value (empty for a switch); the error without the flag's name, or empty.
  std::string (*apply)(ServerOptions& options, const std::string& value);
};

std::span<const OptionSpec> option_table();
// The option's help with its default, as --help and the manual say it.
std::string option_help(const OptionSpec& option);
// "--max-rooms-per-address" -> "TAVRO_RELAY_MAX_ROOMS_PER_ADDRESS"
std::string env_name(const char* flag);

// `env` reads one environment variable (nullptr when unset).
ParsedArgs parse_args(
    const std::vector<std::string>& args,
    const std::function<const char*(const char*)>& env = [](const char* n) {
      return static_cast<const char*>(std::getenv(n));
    });
std::string usage();

}  // namespace relay
