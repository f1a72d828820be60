/*
 * Recognises and parses a PROXY version 2 header in stages, keeping no state: first the signature,
 * then the total length from the fixed first part, then the whole header. The result starts as
 * Bad, so a return before `kind` is set refuses the header.
 */
#include "proxy_header.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace relay {

namespace {

constexpr std::uint8_t SIGNATURE[12] = {0x0D, 0x0A, 0x0D, 0x0A, 0x00, 0x0D,
                                        0x0A, 0x51, 0x55, 0x49, 0x54, 0x0A};
constexpr std::uint8_t VERSION_2 = 0x20;
constexpr std::uint8_t LOCAL = 0x00, PROXY = 0x01;
constexpr std::uint8_t TCP_IPV4 = 0x11, TCP_IPV6 = 0x21;

unsigned short be16(const std::uint8_t* p) {
  return static_cast<unsigned short>(p[0] << 8 | p[1]);
}

}  // namespace

bool proxy_header_begins(const std::uint8_t* data, std::size_t n) {
  // Compares only what has arrived, so a partial signature matches, and so do zero bytes.
  return std::memcmp(data, SIGNATURE, std::min(n, sizeof SIGNATURE)) == 0;
}

std::size_t proxy_header_length(const std::uint8_t* start) {
  if (std::memcmp(start, SIGNATURE, sizeof SIGNATURE) != 0) return 0;
  if ((start[12] & 0xF0) != VERSION_2) return 0;
  // Length bytes 0x00 0x0C mean 12 more bytes, 28 in all.
  const std::size_t length = PROXY_HEADER_START + be16(start + 14);
  return length <= PROXY_HEADER_MAX ? length : 0;
}

ProxyHeader read_proxy_header(const std::uint8_t* data, std::size_t size) {
  ProxyHeader h;
  // The size test comes first because `proxy_header_length` reads all 16 fixed bytes.
  if (size < PROXY_HEADER_START || proxy_header_length(data) != size) return h;
  const std::uint8_t command = data[12] & 0x0F;
  const std::uint8_t family = data[13];
  const std::uint8_t* block = data + PROXY_HEADER_START;
  const std::size_t block_size = size - PROXY_HEADER_START;
  if (command == LOCAL) {
    h.kind = ProxyHeader::Kind::Local;
    return h;
  }
  if (command != PROXY) return h;
  char text[INET6_ADDRSTRLEN] = {};
  if (family == TCP_IPV4) {
    // Two 4-byte addresses, then two 2-byte ports, source first: the client's port is at offset 8.
    // Bytes past 12 are ignored.
    if (block_size < 12 || !inet_ntop(AF_INET, block, text, sizeof text)) return h;
    h.port = be16(block + 8);
  } else if (family == TCP_IPV6) {
    if (block_size < 36 || !inet_ntop(AF_INET6, block, text, sizeof text)) return h;
    h.port = be16(block + 32);
  } else {
    // Another family (UDP, a Unix socket, none): no client address to take; the connection's
    // own stands, as for the front's own connections.
    h.kind = ProxyHeader::Kind::Local;
    return h;
  }
  h.kind = ProxyHeader::Kind::Proxied;
  h.address = text;
  return h;
}

}  // namespace relay
