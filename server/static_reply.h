#pragma once
// Replies that need no session state: a GET or HEAD for one of the --web files, answered from
// StaticFiles (the type, the encoding of a precompressed copy, the cache headers, or 404), and
// the answer to a plain HTTP request that reached the TLS port.

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "static_files.h"

namespace relay {

void serve_static(const StaticFiles& files,
                  const boost::beast::http::request<boost::beast::http::string_body>& req,
                  boost::beast::http::response<boost::beast::http::string_body>& res);

// A browser that typed http:// for a relay serving TLS is sent to the same address over https://
// (301); anything else (a ws:// upgrade, another method, no usable Host) gets a 400 saying to use
// https:// or wss://. An empty reply would leave the player guessing.
void plain_on_tls_port(const boost::beast::http::request<boost::beast::http::string_body>& req,
                       boost::beast::http::response<boost::beast::http::string_body>& res);

}  // namespace relay
