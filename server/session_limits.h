#pragma once
// The limits every connection lives under, so that no client can make the server wait forever,
// grow its memory or starve the others.

#include <chrono>
#include <cstddef>

namespace relay {

class StaticFiles;

struct Limits {
  std::size_t max_message = 64 * 1024;    // larger frames are refused with "err"...
  std::size_t hard_message = 256 * 1024;  // ...and beyond this the connection is closed
  std::size_t max_http_body = 4096;
  std::size_t max_http_header = 8192;
  std::size_t max_queue_bytes = 1024 * 1024;  // a client that stops reading is closed past this
  double rate = 120;                          // frames a second, sustained...
  double burst = 600;                         // ...with this many allowed at once
  std::chrono::milliseconds handshake{10000};
  std::chrono::milliseconds idle{6000};  // nothing heard (not even a pong) for this long closes
  std::chrono::milliseconds message_deadline{10000};  // a message must arrive whole in this time
  std::size_t max_connections = 20000;
  const StaticFiles* web = nullptr;  // the game's files (--web), served beside /ws and /health
};

}  // namespace relay
