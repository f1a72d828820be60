#pragma once
// What one HTTP request asks of the relay, from its method, target and upgrade headers alone: the
// WebSocket (an upgrade for /ws), the health page, the metrics page, one of the --web files, or
// nothing it serves. The request is read by Beast's parser as every connection sets it up: its
// header and its body each under the relay's limits. The sessions act on the answer; the rules
// stay here, where they are read and tested (and fuzzed) without a socket.

#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include "session_limits.h"

namespace relay {

enum class HttpPage { WebSocket, Health, Metrics, WebFile, NotFound };

using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;
using HttpParser = boost::beast::http::request_parser<boost::beast::http::string_body>;

// `serves_web`: the relay was given a folder of files (--web).
HttpPage page_for(const HttpRequest& req, bool serves_web);
void limit_request(HttpParser& parser, const Limits& limits);

}  // namespace relay
