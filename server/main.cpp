// tavro-relay: the relay server's program. Parses the command line, starts the server, prints
// the URL it listens on and serves until SIGINT or SIGTERM.

#include <boost/asio/signal_set.hpp>
#include <csignal>
#include <iostream>
#include <thread>

#include "options.h"
#include "server.h"
#include "tavro_version.h"

int main(int argc, char** argv) {
  if (tavro::print_version_if_asked(argc, argv, "tavro-relay")) return 0;
  std::vector<std::string> args(argv + 1, argv + argc);
  relay::ParsedArgs parsed = relay::parse_args(args);
  if (parsed.kind == relay::ParsedArgs::Kind::Help) {
    std::cout << relay::usage();
    return 0;
  }
  if (parsed.kind == relay::ParsedArgs::Kind::Error) {
    std::cerr << "tavro-relay: " << parsed.message << "\n" << relay::usage();
    return 2;
  }
  // A client that vanishes mid-write must not kill the process.
  std::signal(SIGPIPE, SIG_IGN);

  relay::Server server(parsed.options);
  std::string error;
  if (!server.start(error)) {
    std::cerr << "tavro-relay: " << error << "\n";
    return 1;
  }
  // Signals are waited for on a small io_context of their own, so a stop request reaches the
  // server through its thread-safe `stop`.
  boost::asio::io_context signals_ioc;
  boost::asio::signal_set signals(signals_ioc, SIGINT, SIGTERM);
  signals.async_wait([&](const boost::system::error_code& ec, int) {
    if (!ec) server.stop();
  });
  std::thread signal_thread([&] { signals_ioc.run(); });

  std::cout << "tavro-relay listening on " << server.url() << std::endl;
  server.run();

  signals.cancel();
  signals_ioc.stop();
  signal_thread.join();
  std::cerr << "tavro-relay stopped\n";
  return 0;
}
