#pragma once
// The PROXY protocol's version 2 header, which a front such as HAProxy (`send-proxy-v2`) sends
// ahead of a client's own bytes to say who the client is: a 12-byte signature, a version and
// command byte, a family byte, a 16-bit length, then the addresses (and optional extensions the
// relay skips). No Debian package gives C or C++ a reader for it, so it is read here and nowhere
// else, strictly: anything that is not a whole version 2 header is no header at all.
//
// The relay reads it only from the addresses `--proxy-from` names; everyone else's first bytes are
// their own request, so nobody can claim another's address by sending a header of their own.
// From those addresses a connection without one (the operator's own check) is taken as it is.

#include <cstddef>
#include <cstdint>
#include <string>

namespace relay {

struct ProxyHeader {
  enum class Kind {
    Proxied,  // a client's connection, from `address`:`port`
    Local,    // the front's own (a health check): the connection's own address stands
    Bad,      // not a version 2 header
  };
  Kind kind = Kind::Bad;
  std::string address;
  unsigned short port = 0;
};

// Bytes of the signature, version, command, family and length, which say how long the rest is.
constexpr std::size_t PROXY_HEADER_START = 16;
// The most the relay reads of one (the largest address block, Unix paths, and room to spare for
// the extensions a front may add).
constexpr std::size_t PROXY_HEADER_MAX = 1024;

// Whether the first `n` bytes of a connection are the start of a header's signature (of as many
// bytes as there are): anything else is the client's own request.
bool proxy_header_begins(const std::uint8_t* data, std::size_t n);
// The whole header's length from its first PROXY_HEADER_START bytes; 0 when they do not start
// a version 2 header, or it would be longer than PROXY_HEADER_MAX.
std::size_t proxy_header_length(const std::uint8_t* start);
// The header in `data`, exactly `size` bytes (its whole length).
ProxyHeader read_proxy_header(const std::uint8_t* data, std::size_t size);

}  // namespace relay
