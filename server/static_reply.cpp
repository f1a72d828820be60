#include "static_reply.h"

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/verb.hpp>
#include <string>
#include <string_view>

namespace relay {

namespace http = boost::beast::http;

void serve_static(const StaticFiles& files, const http::request<http::string_body>& req,
                  http::response<http::string_body>& res) {
  auto view = [](boost::beast::string_view s) { return std::string_view(s.data(), s.size()); };
  const auto found = files.find(view(req.target()), view(req[http::field::accept_encoding]),
                                view(req[http::field::if_none_match]));
  if (!found) {
    res.result(http::status::not_found);
    res.set(http::field::content_type, "text/plain");
    res.body() = "not found\n";
    return;
  }
  res.result(found->status == 304 ? http::status::not_modified : http::status::ok);
  res.set(http::field::content_type, found->content_type);
  res.set(http::field::cache_control, found->cache_control);
  res.set(http::field::etag, found->etag);
  // Whether a copy is compressed depends on what the client accepts; caches must know that.
  res.set(http::field::vary, "Accept-Encoding");
  // The page's code is served as code only, never sniffed into something else.
  res.set("X-Content-Type-Options", "nosniff");
  if (!found->content_encoding.empty())
    res.set(http::field::content_encoding, found->content_encoding);
  if (req.method() == http::verb::get)
    res.body() = found->body;
  else if (found->status != 304)
    res.content_length(found->body.size());  // a HEAD learns the length without the bytes
}

void plain_on_tls_port(const http::request<http::string_body>& req,
                       http::response<http::string_body>& res) {
  const std::string_view host(req[http::field::host].data(), req[http::field::host].size());
  const std::string_view target(req.target().data(), req.target().size());
  // A host name, an IPv4 or a bracketed IPv6 address, with a port: nothing that could turn the
  // Location into another header or another site's path.
  const bool host_ok = !host.empty() && host.size() <= 255 &&
                       host.find_first_not_of(
                           "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                           "0123456789.-:[]") == std::string_view::npos;
  const bool page = req.method() == http::verb::get || req.method() == http::verb::head;
  const bool upgrade = boost::beast::iequals(req[http::field::upgrade], "websocket");
  res.set(http::field::content_type, "text/plain; charset=utf-8");
  res.keep_alive(false);
  if (page && !upgrade && host_ok && target.starts_with('/') && !target.starts_with("//")) {
    const std::string to = "https://" + std::string(host) + std::string(target);
    res.result(http::status::moved_permanently);
    res.set(http::field::location, to);
    res.body() = "This relay speaks TLS only: " + to + "\n";
    return;
  }
  res.result(http::status::bad_request);
  res.body() = "This relay speaks TLS only: use https:// or wss:// on this port.\n";
}

}  // namespace relay
