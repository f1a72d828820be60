#pragma once
// The game's page and its files, served from one folder next to /ws and /health (--web DIR).
// A request's path is decoded and checked before anything touches the disk: a "." or ".."
// segment, an empty segment, a backslash or a NUL is refused, and the file found must, with
// every symbolic link followed, still lie inside the folder. Nothing outside it is ever read.
// The lookup knows nothing of HTTP's plumbing, so the rules are tested without a socket.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace relay {

class StaticFiles {
 public:
  // nullopt (and `error` set) when `dir` is no readable folder.
  static std::optional<StaticFiles> open(const std::filesystem::path& dir, std::string& error);

  struct Reply {
    int status = 200;  // 200, or 304 when the client's copy is current
    std::string content_type;
    std::string content_encoding;  // "br" or "gzip" for a precompressed copy, else empty
    std::string cache_control;
    std::string etag;
    std::string body;  // empty for 304
  };
  // The file for a request target ("/a/b.js?x" with percent escapes); nullopt: not found.
  // `accept_encoding` and `if_none_match` are the request's headers, empty when absent.
  std::optional<Reply> find(std::string_view target, std::string_view accept_encoding = {},
                            std::string_view if_none_match = {}) const;

  static constexpr std::uintmax_t MAX_FILE = 64u << 20;  // larger files are not served

  // The relative path a target names, decoded and checked; nullopt when it is refused.
  static std::optional<std::filesystem::path> safe_relative(std::string_view target);
  static std::string_view mime_type(const std::filesystem::path& file);

 private:
  explicit StaticFiles(std::filesystem::path root) : _root(std::move(root)) {}
  // The regular file `rel` names inside the folder, links followed; nullopt if it leaves it.
  std::optional<std::filesystem::path> _inside(const std::filesystem::path& rel) const;

  std::filesystem::path _root;  // canonical
};

}  // namespace relay
