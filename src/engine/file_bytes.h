#pragma once
// A file read whole (or its first bytes) with C's stdio. Header-only, so the settings, which
// link no engine library, read with it too; and C's stdio rather than C++'s file streams: those
// bring their locale machinery into the browser build, a large part of what a phone downloads
// before the menu shows.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace eng {

// The file's first `limit` bytes (every byte when it is shorter); nullopt when it cannot be
// opened or a read fails (a folder, a file gone unreadable).
inline std::optional<std::string> read_file(const std::string& path, std::size_t limit = SIZE_MAX) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::string out;
  char chunk[16384];
  while (out.size() < limit) {
    const std::size_t want = std::min(sizeof chunk, limit - out.size());
    const std::size_t got = std::fread(chunk, 1, want, f);
    out.append(chunk, got);
    if (got < want) break;
  }
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return std::nullopt;
  return out;
}

}  // namespace eng
