#pragma once
// How much one network address may hold at once: connections, players and rooms. One machine (or
// one script) must not be able to fill the server for everybody else. Loopback can be exempted
// for load runs and tests that play many clients from one machine.

#include <cstddef>
#include <string>
#include <string_view>

namespace relay {

struct AddressCaps {
  std::size_t connections = 256;  // TCP connections, counted from the accept on
  std::size_t players = 128;      // live and absent players created from it
  std::size_t rooms = 64;         // open rooms created from it
  bool exempt_loopback = false;
};

// The address part of a remote endpoint as the listener prints it, with its port last:
// "203.0.113.5:40112" -> "203.0.113.5", "::1:40112" -> "::1".
inline std::string address_of(std::string_view remote) {
  const auto colon = remote.rfind(':');
  const auto dot = remote.find('.');
  // IPv4 with a port, or IPv6 printed by Asio with its port after the last colon.
  if (colon != std::string_view::npos &&
      (dot != std::string_view::npos || remote.find(':') != colon))
    return std::string(remote.substr(0, colon));
  return std::string(remote);
}

// Whether caps apply to this address at all: an unknown origin (in-process callers) never is.
inline bool capped(const AddressCaps& caps, std::string_view address) {
  if (address.empty()) return false;
  if (!caps.exempt_loopback) return true;
  return !(address.starts_with("127.") || address == "::1" || address.starts_with("::ffff:127."));
}

}  // namespace relay
