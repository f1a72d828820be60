#include "static_reply.h"

#include <boost/beast/http/field.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/verb.hpp>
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

}  // namespace relay
