#pragma once
// A GET or HEAD for one of the --web files, answered from StaticFiles: the type, the encoding of
// a precompressed copy, the cache headers, or 404.

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "static_files.h"

namespace relay {

void serve_static(const StaticFiles& files,
                  const boost::beast::http::request<boost::beast::http::string_body>& req,
                  boost::beast::http::response<boost::beast::http::string_body>& res);

}  // namespace relay
