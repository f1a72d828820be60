// The PROXY protocol's version 2 header as the relay reads it from a trusted front: the client's
// address from a TCP header over IPv4 or IPv6, the connection's own for the front's LOCAL checks
// and for families without an address, and nothing from what is not a whole version 2 header.

#include "proxy_header.h"

#include <gtest/gtest.h>

#include <vector>

namespace relay {
namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes SIGNATURE = {0x0D, 0x0A, 0x0D, 0x0A, 0x00, 0x0D, 0x0A, 0x51, 0x55, 0x49, 0x54, 0x0A};

// A header: the signature, version and command, family, then `block` with its length.
Bytes header(std::uint8_t ver_cmd, std::uint8_t family, const Bytes& block) {
  Bytes b = SIGNATURE;
  b.push_back(ver_cmd);
  b.push_back(family);
  b.push_back(static_cast<std::uint8_t>(block.size() >> 8));
  b.push_back(static_cast<std::uint8_t>(block.size() & 0xFF));
  b.insert(b.end(), block.begin(), block.end());
  return b;
}

// 203.0.113.7:40112 to 10.0.0.1:8787.
const Bytes V4 = {203, 0, 113, 7, 10, 0, 0, 1, 0x9C, 0xB0, 0x22, 0x53};

Bytes v6_block() {
  Bytes b(36, 0);
  b[0] = 0x20;  // 2001:db8::5
  b[1] = 0x01;
  b[2] = 0x0d;
  b[3] = 0xb8;
  b[15] = 5;
  b[31] = 1;  // ::1
  b[32] = 0x1F;
  b[33] = 0x90;  // port 8080
  b[34] = 0x22;
  b[35] = 0x53;
  return b;
}

TEST(ProxyHeader, ReadsTheClientAddressOrLeavesTheConnectionsOwn) {
  Bytes with_tlv = V4;
  with_tlv.insert(with_tlv.end(), {0x04, 0x00, 0x02, 'h', 'i'});  // an extension, skipped
  Bytes short_v4(V4.begin(), V4.begin() + 8);
  struct Case {
    const char* what;
    Bytes bytes;
    ProxyHeader::Kind kind;
    const char* address;
    unsigned short port;
  };
  const std::vector<Case> cases = {
      {"a client over IPv4", header(0x21, 0x11, V4), ProxyHeader::Kind::Proxied, "203.0.113.7",
       40112},
      {"with an extension after the addresses", header(0x21, 0x11, with_tlv),
       ProxyHeader::Kind::Proxied, "203.0.113.7", 40112},
      {"a client over IPv6", header(0x21, 0x21, v6_block()), ProxyHeader::Kind::Proxied,
       "2001:db8::5", 8080},
      {"the front's own check", header(0x20, 0x00, {}), ProxyHeader::Kind::Local, "", 0},
      {"a family without an address", header(0x21, 0x00, {}), ProxyHeader::Kind::Local, "", 0},
      {"an address block too short for its family", header(0x21, 0x11, short_v4),
       ProxyHeader::Kind::Bad, "", 0},
      {"an unknown command", header(0x2F, 0x11, V4), ProxyHeader::Kind::Bad, "", 0},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(proxy_header_length(c.bytes.data()), c.bytes.size()) << c.what;
    const ProxyHeader h = read_proxy_header(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(h.kind, c.kind) << c.what;
    EXPECT_EQ(h.address, c.address) << c.what;
    EXPECT_EQ(h.port, c.port) << c.what;
  }
}

TEST(ProxyHeader, WhatDoesNotBeginTheSignatureIsTheClientsOwnRequest) {
  const std::string get = "GET /health HTTP/1.1\r\n";
  const auto* text = reinterpret_cast<const std::uint8_t*>(get.data());
  EXPECT_FALSE(proxy_header_begins(text, get.size()));
  EXPECT_EQ(proxy_header_length(text), 0u);
  // The signature's first bytes, as they may arrive before the rest.
  const Bytes h = header(0x21, 0x11, V4);
  for (std::size_t n = 1; n <= h.size(); ++n) EXPECT_TRUE(proxy_header_begins(h.data(), n)) << n;
  // Another version's binary header is none, nor is the version 1 text header.
  EXPECT_EQ(proxy_header_length(header(0x11, 0x11, V4).data()), 0u);
  const std::string v1 = "PROXY TCP4 203.0.113.7 10.0.0.1 40112 8787\r\n";
  EXPECT_FALSE(proxy_header_begins(reinterpret_cast<const std::uint8_t*>(v1.data()), v1.size()));
  // A length past what any front sends is refused before it is read.
  Bytes huge = header(0x21, 0x11, V4);
  huge[14] = 0xFF;
  EXPECT_EQ(proxy_header_length(huge.data()), 0u);
  // A header read in part, or with bytes after it, is not the header.
  EXPECT_EQ(read_proxy_header(h.data(), h.size() - 1).kind, ProxyHeader::Kind::Bad);
}

}  // namespace
}  // namespace relay
