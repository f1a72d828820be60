#pragma once
// Whole-file reads and crash-safe whole-file writes for the small text files the game keeps in the
// player's data folder. A write goes to a temporary file beside the target, is flushed to the disk
// and then renamed over the target, so a crash, a full disk or a pulled battery leaves either the
// old file or the new one, never a truncated mix of both.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tavro {

// The file's bytes, or nothing when it is missing or cannot be read.
std::optional<std::string> read_text_file(const std::filesystem::path& path);

// A whole file read under a cap on its size: a file larger than `max_bytes` is not read at all
// (nor kept in memory while its size is found out).
struct CappedRead {
  enum class Status { Read, Missing, TooLarge, Unreadable };
  Status status = Status::Missing;
  std::string text;  // the bytes, when read
};
CappedRead read_file_capped(const std::filesystem::path& path, std::size_t max_bytes);

// Replaces `path` with `text` (creating the folder if needed). On any failure the old file is left
// as it was, the temporary file is removed and false comes back.
bool write_file_atomically(const std::filesystem::path& path, std::string_view text);

// The temporary file a write of `path` goes through.
std::filesystem::path temp_path_for(const std::filesystem::path& path);

}  // namespace tavro
