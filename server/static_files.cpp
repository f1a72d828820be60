/*
 * Answers a request target with a file from one folder, read from disk again on each call, so a
 * changed file shows at once. `open` fixes the folder as a canonical path; `find` then turns the
 * target into a relative path by text alone, resolves it on disk with links followed, picks a
 * compressed copy if the client takes one, and compares the ETag before it reads the body. A
 * refused target, a missing file and a failed read all end in the same empty result.
 */
#include "static_files.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

namespace relay {

namespace fs = std::filesystem;

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes once, in one pass: "%2F" gives 2 * 16 + 15 = 47, a '/', while "%252F" gives the text
// "%2F". A '%' without two hex digits after it fails the whole string, and '+' stays a plus.
std::optional<std::string> percent_decoded(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    if (i + 2 >= s.size()) return std::nullopt;
    const int hi = hex_digit(s[i + 1]), lo = hex_digit(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// The first item with the token's name decides. Names must match whole and in the same case, so
// "br" isn't found in "brotli"; "gzip;q=0" refuses, "gzip;q=0.5" accepts.
bool has_token(std::string_view header, std::string_view token) {
  // "gzip, deflate, br" or "gzip;q=1.0": a list of names with optional parameters; "q=0" refuses.
  std::size_t at = 0;
  while (at <= header.size()) {
    std::size_t end = header.find(',', at);
    if (end == std::string_view::npos) end = header.size();
    std::string_view item = header.substr(at, end - at);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    const std::size_t semi = item.find(';');
    std::string_view name = item.substr(0, semi);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (name == token) {
      const bool refused = semi != std::string_view::npos &&
                           item.substr(semi).find("q=0") != std::string_view::npos &&
                           item.substr(semi).find("q=0.") == std::string_view::npos;
      return !refused;
    }
    // For the last item this moves past `header.size()`, which ends the loop.
    at = end + 1;
  }
  return false;
}

std::optional<std::string> read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return s;
}

}  // namespace

std::optional<StaticFiles> StaticFiles::open(const fs::path& dir, std::string& error) {
  std::error_code ec;
  // `_inside` compares resolved paths with this root, so the root must have its own links resolved
  // too.
  fs::path root = fs::canonical(dir, ec);
  if (ec || !fs::is_directory(root, ec)) {
    error = "--web: '" + dir.string() + "' is no folder";
    return std::nullopt;
  }
  return StaticFiles(std::move(root));
}

std::optional<fs::path> StaticFiles::safe_relative(std::string_view target) {
  // Cut before decoding, so an encoded "%3F" stays part of the file name.
  if (const auto q = target.find_first_of("?#"); q != std::string_view::npos)
    target = target.substr(0, q);
  if (target.empty() || target.front() != '/') return std::nullopt;
  // Decoded before the split, so "%2e%2e" and "%2f" meet the segment checks below as "..", and as
  // a separator.
  auto path = percent_decoded(target.substr(1));
  if (!path) return std::nullopt;
  // Only the bare "/" gets an index page; "/sub/" ends in an empty segment and is refused.
  if (path->empty()) return fs::path("index.html");
  fs::path rel;
  std::size_t at = 0;
  while (true) {
    const std::size_t end = path->find('/', at);
    const std::string seg = path->substr(at, end == std::string::npos ? end : end - at);
    // An empty segment would make "//etc" absolute once joined; "." and ".." would climb.
    if (seg.empty() || seg == "." || seg == "..") return std::nullopt;
    // The length 3 is needed: the set holds a NUL, at which a plain C string would end.
    if (seg.find_first_of(std::string_view("\\\0:", 3)) != std::string::npos) return std::nullopt;
    rel /= seg;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return rel;
}

std::optional<fs::path> StaticFiles::_inside(const fs::path& rel) const {
  std::error_code ec;
  const fs::path real = fs::canonical(_root / rel, ec);
  if (ec || !fs::is_regular_file(real, ec)) return std::nullopt;
  // Links followed, the file must still be under the folder.
  auto [r, f] = std::mismatch(_root.begin(), _root.end(), real.begin(), real.end());
  if (r != _root.end()) return std::nullopt;
  return real;
}

std::string_view StaticFiles::mime_type(const fs::path& file) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> TYPES = {{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".data", "application/octet-stream"},
      {".webmanifest", "application/manifest+json"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".webp", "image/webp"},
      {".css", "text/css; charset=utf-8"},
      {".txt", "text/plain; charset=utf-8"},
      {".ico", "image/x-icon"},
  }};
  // Takes the last extension, dot included, and matches it by case: ".PNG" gets the fallback type.
  const std::string ext = file.extension().string();
  for (const auto& [e, type] : TYPES)
    if (e == ext) return type;
  return "application/octet-stream";
}

std::optional<StaticFiles::Reply> StaticFiles::find(std::string_view target,
                                                    std::string_view accept_encoding,
                                                    std::string_view if_none_match) const {
  const auto rel = safe_relative(target);
  if (!rel) return std::nullopt;
  const auto file = _inside(*rel);
  if (!file) return std::nullopt;

  Reply r;
  // Taken from the file itself, not the copy: "app.js.br" still goes out as JavaScript, with the
  // encoding named apart.
  r.content_type = std::string(mime_type(*file));
  fs::path send = *file;
  // A precompressed copy beside the file, the smallest the client takes: brotli, then gzip.
  for (const auto& [token, ext] :
       {std::pair<std::string_view, std::string_view>{"br", ".br"}, {"gzip", ".gz"}}) {
    if (!has_token(accept_encoding, token)) continue;
    fs::path copy = *rel;
    copy += std::string(ext);
    // The copy passes the same check as the file, so a link leading out of the folder is skipped
    // and the next encoding tried.
    if (auto z = _inside(copy)) {
      send = *z;
      r.content_encoding = std::string(token);
      break;
    }
  }
  std::error_code ec;
  const auto size = fs::file_size(send, ec);
  const auto mtime = fs::last_write_time(send, ec);
  // A failed `file_size` returns the largest value, so the size test catches it even when
  // `last_write_time` has cleared `ec`.
  if (ec || size > MAX_FILE) return std::nullopt;
  // The files keep their names from build to build: the browser asks each time whether its
  // copy is current, and a 304 saves the download.
  r.cache_control = "no-cache";
  r.etag = '"';
  r.etag += std::to_string(size);
  r.etag += '-';
  r.etag += std::to_string(static_cast<std::uint64_t>(mtime.time_since_epoch().count()));
  // The encoding is part of the tag, so a cached brotli copy never validates a gzip or plain one.
  if (!r.content_encoding.empty()) r.etag += "-" + r.content_encoding;
  r.etag += '"';
  // A substring search, so a tag within a list or after a "W/" prefix matches as well.
  if (!if_none_match.empty() && if_none_match.find(r.etag) != std::string_view::npos) {
    r.status = 304;
    return r;
  }
  auto body = read_all(send);
  if (!body) return std::nullopt;
  r.body = std::move(*body);
  return r;
}

}  // namespace relay
