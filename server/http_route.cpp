/*
 * Sorts a parsed request into a page by checks whose order matters, and puts the relay's size
 * limits on a parser before it reads.
 */
#include "http_route.h"

#include <boost/beast/websocket/rfc6455.hpp>
#include <string_view>

namespace relay {

namespace http = boost::beast::http;

HttpPage page_for(const HttpRequest& req, bool serves_web) {
  std::string_view path(req.target().data(), req.target().size());
  // The query plays no part: "/health?x=1" is matched as "/health".
  if (const auto q = path.find('?'); q != std::string_view::npos) path = path.substr(0, q);
  if (boost::beast::websocket::is_upgrade(req) && path == "/ws") return HttpPage::WebSocket;
  const bool get = req.method() == http::verb::get || req.method() == http::verb::head;
  if (!get) return HttpPage::NotFound;
  if (path == "/health") return HttpPage::Health;
  if (path == "/metrics") return HttpPage::Metrics;
  // Whether such a file exists is not checked here.
  return serves_web ? HttpPage::WebFile : HttpPage::NotFound;
}

void limit_request(HttpParser& parser, const Limits& limits) {
  parser.body_limit(limits.max_http_body);
  parser.header_limit(static_cast<std::uint32_t>(limits.max_http_header));
}

}  // namespace relay
