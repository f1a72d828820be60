// The relay's --web folder: what a request path may reach, with which type, encoding and cache
// headers, and that nothing outside the folder is ever served, by the lookup and over a socket.

#include "static_files.h"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <fstream>

#include "http_route.h"
#include "options.h"
#include "support/relay_harness.h"

namespace relay {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// site/ is served; secret.txt beside it must never be, whatever the path or link.
struct Site {
  TempDir tmp;
  fs::path root = tmp.path() / "site";
  Site() {
    write(root / "index.html", "<p>menu</p>");
    write(root / "game.wasm", "WASM");
    write(root / "game.wasm.gz", "GZ-WASM");
    write(root / "game.js", "JS");
    write(root / "game.js.gz", "GZ-JS");
    write(root / "game.js.br", "BR-JS");
    write(root / "game.data", "DATA");
    write(root / "sub" / "a b.js", "js");
    write(root / "manifest.webmanifest", "{}");
    write(tmp.path() / "secret.txt", "SECRET");
    fs::create_symlink(tmp.path() / "secret.txt", root / "link.txt");
    fs::create_directory_symlink(tmp.path(), root / "up");
    fs::create_symlink(root / "game.data", root / "inner.data");
  }
  StaticFiles files() {
    std::string err;
    auto f = StaticFiles::open(root, err);
    EXPECT_TRUE(f) << err;
    return *f;
  }
};

TEST(StaticFiles, ServesFilesInsideWithTheirTypes) {
  Site site;
  const StaticFiles files = site.files();
  struct Case {
    const char* target;
    const char* body;
    const char* type;
  };
  for (const Case& c : {
           Case{"/", "<p>menu</p>", "text/html; charset=utf-8"},
           Case{"/index.html?sala=ABCD&autotest=1", "<p>menu</p>", "text/html; charset=utf-8"},
           Case{"/game.wasm", "WASM", "application/wasm"},
           Case{"/game.data", "DATA", "application/octet-stream"},
           Case{"/sub/a%20b.js", "js", "text/javascript; charset=utf-8"},
           Case{"/manifest.webmanifest", "{}", "application/manifest+json"},
           Case{"/inner.data", "DATA", "application/octet-stream"},  // a link that stays inside
       }) {
    auto r = files.find(c.target);
    ASSERT_TRUE(r) << c.target;
    EXPECT_EQ(r->status, 200) << c.target;
    EXPECT_EQ(r->body, c.body) << c.target;
    EXPECT_EQ(r->content_type, c.type) << c.target;
    EXPECT_EQ(r->cache_control, "no-cache") << c.target;
    EXPECT_TRUE(r->content_encoding.empty()) << c.target;
  }
}

TEST(StaticFiles, NothingOutsideTheFolderIsEverFound) {
  Site site;
  const StaticFiles files = site.files();
  for (const char* target : {
           "/../secret.txt",
           "/sub/../../secret.txt",
           "/%2e%2e/secret.txt",
           "/%2E%2E/secret.txt",
           "/sub/%2e%2e/%2e%2e/secret.txt",
           "/..%2fsecret.txt",
           "/..%5csecret.txt",
           "/%2fetc/passwd",
           "//etc/passwd",
           "/etc/passwd",
           "secret.txt",
           "",
           "/link.txt",       // a link to a file outside
           "/up/secret.txt",  // through a linked folder
           "/sub/",
           "/sub",  // a folder is no file
           "/./index.html",
           "/sub//a%20b.js",
           "/index.html%00.png",
           "/%zz",
           "/%2",
           "/C:%5cwindows",
           "/missing.js",
       }) {
    EXPECT_FALSE(files.find(target)) << target;
  }
}

TEST(StaticFiles, PrecompressedCopyOnlyForClientsThatTakeGzip) {
  Site site;
  const StaticFiles files = site.files();
  auto gz = files.find("/game.wasm", "deflate, gzip;q=1.0, br");
  ASSERT_TRUE(gz);
  EXPECT_EQ(gz->body, "GZ-WASM");
  EXPECT_EQ(gz->content_encoding, "gzip");
  EXPECT_EQ(gz->content_type, "application/wasm");  // the type of what it unpacks to
  for (const char* accept : {"", "br", "gzip;q=0", "x-gzip-not"}) {
    auto plain = files.find("/game.wasm", accept);
    ASSERT_TRUE(plain) << accept;
    EXPECT_EQ(plain->body, "WASM") << accept;
    EXPECT_TRUE(plain->content_encoding.empty()) << accept;
  }
  // No .gz beside it: the file as it is.
  EXPECT_EQ(files.find("/game.data", "gzip")->body, "DATA");
}

TEST(StaticFiles, BrotliCopyBeforeGzipForClientsThatTakeIt) {
  Site site;
  const StaticFiles files = site.files();
  struct Case {
    const char* accept;
    const char* body;
    const char* encoding;
  };
  for (const Case& c :
       {Case{"gzip, deflate, br, zstd", "BR-JS", "br"}, Case{"br", "BR-JS", "br"},
        Case{"gzip", "GZ-JS", "gzip"}, Case{"br;q=0, gzip", "GZ-JS", "gzip"}, Case{"", "JS", ""}}) {
    const auto r = files.find("/game.js", c.accept);
    ASSERT_TRUE(r) << c.accept;
    EXPECT_EQ(r->body, c.body) << c.accept;
    EXPECT_EQ(r->content_encoding, c.encoding) << c.accept;
    EXPECT_EQ(r->content_type, "text/javascript; charset=utf-8") << c.accept;
  }
  // Each representation has a tag of its own.
  EXPECT_NE(files.find("/game.js", "br")->etag, files.find("/game.js", "gzip")->etag);
}

TEST(StaticFiles, CurrentCopyGets304AndAChangedFileANewTag) {
  Site site;
  const StaticFiles files = site.files();
  const auto first = files.find("/game.data");
  ASSERT_TRUE(first);
  ASSERT_FALSE(first->etag.empty());
  const auto again = files.find("/game.data", "", first->etag);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 304);
  EXPECT_TRUE(again->body.empty());
  // The gzip copy is another representation, with a tag of its own.
  EXPECT_NE(files.find("/game.wasm", "gzip")->etag, files.find("/game.wasm")->etag);
  write(site.root / "game.data", "DATA, longer");
  const auto changed = files.find("/game.data", "", first->etag);
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->status, 200);
  EXPECT_EQ(changed->body, "DATA, longer");
}

TEST(StaticFiles, RelayServesTheFolderBesideHealthAndWs) {
  Site site;
  ServerOptions opt;
  opt.web_dir = site.root.string();
  testing::RelayHarness relay(opt);
  ASSERT_TRUE(relay.ok);
  EXPECT_EQ(testing::http_get(relay.port(), "/"), std::make_pair(200, std::string("<p>menu</p>")));
  EXPECT_EQ(testing::http_get(relay.port(), "/game.wasm").second, "WASM");
  EXPECT_EQ(testing::http_get(relay.port(), "/health").first, 200);
  for (const char* target : {"/../secret.txt", "/%2e%2e/secret.txt", "/link.txt", "/up/secret.txt",
                             "//etc/passwd", "/ws"})
    EXPECT_EQ(testing::http_get(relay.port(), target).first, 404) << target;
  testing::WsClient ws;
  EXPECT_TRUE(ws.connect(relay.port()));
}

// The whole reply to one request, as the socket gives it until the relay closes it.
std::string raw_reply(unsigned short port, const std::string& request) {
  namespace asio = boost::asio;
  asio::io_context ioc;
  asio::ip::tcp::socket sock(ioc);
  asio::ip::tcp::resolver res(ioc);
  asio::connect(sock, res.resolve("127.0.0.1", std::to_string(port)));
  asio::write(sock, asio::buffer(request));
  std::string reply;
  boost::system::error_code ec;
  asio::read(sock, asio::dynamic_buffer(reply), ec);
  return reply;
}

// A HEAD is told what a GET would get, Content-Length included, and not one byte of the body.
TEST(StaticFiles, HeadGivesTheLengthWithoutTheBody) {
  Site site;
  ServerOptions opt;
  opt.web_dir = site.root.string();
  testing::RelayHarness relay(opt);
  ASSERT_TRUE(relay.ok);
  struct Case {
    const char* target;
    const char* extra;
    const char* length;
  };
  for (const Case& c : {Case{"/game.wasm", "", "Content-Length: 4\r\n"},
                        Case{"/game.wasm", "Accept-Encoding: gzip\r\n", "Content-Length: 7\r\n"},
                        Case{"/", "", "Content-Length: 11\r\n"},
                        Case{"/nothing-here", "", "Content-Length: 10\r\n"}}) {
    const std::string reply =
        raw_reply(relay.port(), std::string("HEAD ") + c.target +
                                    " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                                    c.extra + "\r\n");
    const auto end = reply.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos) << reply;
    EXPECT_NE(reply.find(c.length), std::string::npos) << c.target << "\n" << reply;
    EXPECT_EQ(end + 4, reply.size()) << c.target << ": a body came\n" << reply;
  }
}

// Which page a request asks for, from its bytes as they came, read by the parser as the relay sets
// it up.
TEST(HttpPages, EachRequestFindsItsPageAndNothingElse) {
  const std::string upgrade =
      "Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
  const struct {
    std::string request;
    bool web;
    HttpPage page;
  } cases[] = {
      {"GET /ws HTTP/1.1\r\nHost: a\r\n" + upgrade + "\r\n", false, HttpPage::WebSocket},
      {"GET /ws?x=1 HTTP/1.1\r\nHost: a\r\n" + upgrade + "\r\n", true, HttpPage::WebSocket},
      {"GET /ws HTTP/1.1\r\nHost: a\r\n\r\n", false, HttpPage::NotFound},
      {"GET /wss HTTP/1.1\r\nHost: a\r\n" + upgrade + "\r\n", false, HttpPage::NotFound},
      {"GET /health HTTP/1.1\r\n\r\n", false, HttpPage::Health},
      {"HEAD /metrics?a HTTP/1.1\r\n\r\n", false, HttpPage::Metrics},
      {"POST /health HTTP/1.1\r\nContent-Length: 2\r\n\r\nhi", true, HttpPage::NotFound},
      {"GET /index.html HTTP/1.1\r\n\r\n", true, HttpPage::WebFile},
      {"GET /index.html HTTP/1.1\r\n\r\n", false, HttpPage::NotFound},
      {"GET /../secret.txt HTTP/1.0\r\n\r\n", true, HttpPage::WebFile},  // and refused there
  };
  for (const auto& c : cases) {
    HttpParser parser;
    limit_request(parser, Limits{});
    boost::beast::error_code ec;
    parser.eager(true);
    parser.put(boost::asio::buffer(c.request), ec);
    ASSERT_FALSE(ec) << c.request << ec.message();
    ASSERT_TRUE(parser.is_done()) << c.request;
    EXPECT_EQ(page_for(parser.get(), c.web), c.page) << c.request;
  }
  // A header past the relay's limit is refused by the parser itself.
  HttpParser parser;
  limit_request(parser, Limits{});
  const std::string big =
      "GET / HTTP/1.1\r\nX: " + std::string(Limits{}.max_http_header, 'x') + "\r\n\r\n";
  boost::beast::error_code ec;
  parser.put(boost::asio::buffer(big), ec);
  EXPECT_EQ(ec, boost::beast::http::error::header_limit);
}

// A browser asks for a page's files one after the other over the same connection: each request
// is answered on it, in order, and the connection stays open until the client asks to close it.
TEST(StaticFiles, OneConnectionServesRequestAfterRequest) {
  Site site;
  ServerOptions opt;
  opt.web_dir = site.root.string();
  testing::RelayHarness relay(opt);
  ASSERT_TRUE(relay.ok);
  // Three requests written at once (pipelined), the last one closing: all three answers come,
  // then the end of the stream.
  const std::string reply =
      raw_reply(relay.port(),
                "GET /game.wasm HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
                "GET /game.js HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept-Encoding: br\r\n\r\n"
                "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  const auto wasm = reply.find("\r\n\r\nWASM");
  const auto js = reply.find("\r\n\r\nBR-JS");
  const auto health = reply.find("{\"rooms\":");
  ASSERT_NE(wasm, std::string::npos) << reply;
  ASSERT_NE(js, std::string::npos) << reply;
  ASSERT_NE(health, std::string::npos) << reply;
  EXPECT_LT(wasm, js);
  EXPECT_LT(js, health);
  EXPECT_NE(reply.find("Content-Encoding: br"), std::string::npos) << reply;
  EXPECT_NE(reply.find("Connection: close"), std::string::npos) << reply;
  // An HTTP/1.0 request without keep-alive is answered and closed, as before.
  const std::string old = raw_reply(relay.port(), "GET / HTTP/1.0\r\n\r\n");
  EXPECT_NE(old.find("<p>menu</p>"), std::string::npos) << old;
}

TEST(StaticFiles, WebOptionNeedsAFolder) {
  EXPECT_EQ(parse_args({"--web", "build-web/bin"}).options.web_dir, "build-web/bin");
  EXPECT_EQ(parse_args({"--web"}).kind, ParsedArgs::Kind::Error);
  EXPECT_EQ(parse_args({"--web", ""}).kind, ParsedArgs::Kind::Error);
  TempDir tmp;
  ServerOptions opt;
  opt.web_dir = tmp.file("nowhere");
  opt.db = tmp.file("r.db");
  opt.port = 0;
  Server server(opt);
  std::string err;
  EXPECT_FALSE(server.start(err));
  EXPECT_NE(err.find("--web"), std::string::npos) << err;
}

}  // namespace
}  // namespace relay
