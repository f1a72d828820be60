// tavro-relay: the relay server's program. Parses the command line (and the environment), starts
// the server, prints the URL it listens on and serves until SIGINT or SIGTERM, telling every
// client it is going away first. SIGHUP reads the TLS certificate again. Under systemd the
// service manager hears when the relay is ready and when it stops.

#include <systemd/sd-daemon.h>

#include <boost/asio/signal_set.hpp>
#include <csignal>
#include <functional>
#include <iostream>
#include <thread>

#include "log.h"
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
  if (parsed.kind == relay::ParsedArgs::Kind::Version) {
    std::cout << "tavro-relay " << TAVRO_RELAY_VERSION << "\n";
    return 0;
  }
  if (parsed.kind == relay::ParsedArgs::Kind::Error) {
    std::cerr << "tavro-relay: " << parsed.message << "\n" << relay::usage();
    return 2;
  }
  relay::set_log_format(parsed.options.log_format);
  const bool log = parsed.options.lobby.log;
  // The process's own decision, made once before any thread starts: a peer that vanishes mid-write
  // (a client's socket, Redis under hiredis's write(2)) must cost that connection, not the
  // process. Nothing in the server's library touches the signal.
  std::signal(SIGPIPE, SIG_IGN);

  relay::Server server(parsed.options);
  std::string error;
  if (!server.start(error)) {
    relay::log_line("cannot start: " + error);
    return 1;
  }
  // Signals are waited for on a small io_context of their own, so a stop request reaches the
  // server through its thread-safe `stop`.
  boost::asio::io_context signals_ioc;
  boost::asio::signal_set signals(signals_ioc, SIGINT, SIGTERM, SIGHUP);
  std::function<void(const boost::system::error_code&, int)> on_signal =
      [&](const boost::system::error_code& ec, int sig) {
        if (ec) return;
        if (sig != SIGHUP) {
          sd_notify(0, "STOPPING=1");
          server.stop();
          return;
        }
        std::string why;
        const bool ok = server.reload_tls(why);
        if (log) relay::log_line(ok ? "TLS certificate reloaded" : "TLS reload refused: " + why);
        signals.async_wait(on_signal);
      };
  signals.async_wait(on_signal);
  std::thread signal_thread([&] { signals_ioc.run(); });

  std::cout << "tavro-relay listening on " << server.url() << std::endl;
  sd_notify(0, "READY=1");
  server.run();

  signals.cancel();
  signals_ioc.stop();
  signal_thread.join();
  if (log) relay::log_line("tavro-relay stopped");
  return 0;
}
