// The first bytes of a connection to the relay: one HTTP request read by Beast's parser under the
// relay's limits, its page chosen as the relay chooses it, then, as the relay would answer it, the
// --web file it names (from a folder with a link out of it and a file beside it that must never
// be served), or the WebSocket handshake, after which the rest of the bytes are read as the
// client's frames, under the relay's frame limit, and each message through the relay's fast path
// and the protocol's codec.

#include <unistd.h>

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/beast/_experimental/test/stream.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "http_route.h"
#include "protocol/codec.h"
#include "relay_frame.h"
#include "static_files.h"
#include "static_reply.h"

using namespace relay;
namespace beast = boost::beast;
namespace http = beast::http;
namespace fs = std::filesystem;

namespace {

// site/ is served; secret.txt beside it never is, whatever the path or link.
const StaticFiles& site() {
  static const StaticFiles files = [] {
    const fs::path root =
        fs::temp_directory_path() / ("tavro_fuzz_site_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "site" / "a");
    auto put = [](const fs::path& p, const std::string& text) { std::ofstream(p) << text; };
    put(root / "secret.txt", "secret");
    put(root / "site" / "index.html", "<!doctype html>");
    put(root / "site" / "zuzida-tavro.js", "var x;");
    put(root / "site" / "zuzida-tavro.js.gz", "gz");
    put(root / "site" / "a" / "b.wasm", "wasm");
    std::error_code ec;
    fs::create_symlink(root / "secret.txt", root / "site" / "out.txt", ec);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(fs::temp_directory_path() / ("tavro_fuzz_site_" + std::to_string(getpid())),
                     ignored);
    });
    std::string error;
    return *StaticFiles::open(root / "site", error);
  }();
  return files;
}

void check_relative(std::string_view target) {
  const auto rel = StaticFiles::safe_relative(target);
  if (!rel) return;
  FUZZ_CHECK(rel->is_relative() && !rel->empty());
  for (const fs::path& seg : *rel) FUZZ_CHECK(seg != "." && seg != ".." && !seg.empty());
}

// The handshake answered on an in-memory stream, then the rest of the bytes read as frames.
void websocket(const HttpRequest& req, std::string_view rest, const Limits& limits) {
  boost::asio::io_context ioc;
  beast::test::stream client(ioc);
  beast::websocket::stream<beast::test::stream> ws(ioc);
  ws.next_layer().connect(client);
  ws.read_message_max(limits.hard_message);
  beast::error_code ec;
  ws.accept(req, ec);
  if (ec) return;
  ws.next_layer().append(beast::string_view(rest.data(), rest.size()));
  ws.next_layer().close_remote();
  for (int n = 0; n < 16; ++n) {
    beast::flat_buffer buffer;
    ws.read(buffer, ec);
    if (ec) return;
    const auto data = buffer.cdata();
    const std::string_view text(static_cast<const char*>(data.data()), data.size());
    if (!ws.got_text() || text.size() > limits.max_message) continue;
    if (!is_relay_frame(text)) tavro::protocol::decode_client(text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Limits limits;
  HttpParser parser;
  limit_request(parser, limits);
  parser.eager(true);
  // As the relay's read does: the parser takes what it can, piece after piece, until the request
  // is whole; what follows it belongs to the WebSocket.
  std::size_t used = 0;
  while (!parser.is_done()) {
    beast::error_code ec;
    const std::size_t n = parser.put(boost::asio::buffer(data + used, size - used), ec);
    used += n;
    if (ec == http::error::need_more && used < size && n > 0) continue;
    if (ec || n == 0) break;
  }
  if (!parser.is_done()) return 0;
  const HttpRequest& req = parser.get();
  const std::string_view target(req.target().data(), req.target().size());
  check_relative(target);
  switch (page_for(req, true)) {
    case HttpPage::WebSocket:
      websocket(req, std::string_view(reinterpret_cast<const char*>(data) + used, size - used),
                limits);
      break;
    case HttpPage::WebFile: {
      http::response<http::string_body> res;
      serve_static(site(), req, res);
      FUZZ_CHECK(res.body().find("secret") == std::string::npos);
      break;
    }
    default:
      break;
  }
  return 0;
}
