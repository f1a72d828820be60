#include "services/safe_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "engine/file_bytes.h"

namespace tavro {

namespace {

bool write_all(int fd, std::string_view text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// After a rename the directory entry itself must reach the disk, or a crash may bring back the
// old name. A folder that cannot be opened or synced only weakens that guarantee.
void sync_folder(const std::filesystem::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::optional<std::string> read_text_file(const std::filesystem::path& path) {
  CappedRead r = read_file_capped(path, std::string().max_size());
  if (r.status != CappedRead::Status::Read) return std::nullopt;
  return std::move(r.text);
}

CappedRead read_file_capped(const std::filesystem::path& path, std::size_t max_bytes) {
  CappedRead r;
  std::error_code ec;
  const auto kind = std::filesystem::status(path, ec).type();
  if (kind == std::filesystem::file_type::not_found) return r;
  r.status = CappedRead::Status::Unreadable;
  if (kind != std::filesystem::file_type::regular) return r;
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec && size > max_bytes) {
    r.status = CappedRead::Status::TooLarge;
    return r;
  }
  // Up to one byte past the cap, so a file that grows while it is read, or whose size the folder
  // misreports, is held to the cap all the same.
  auto bytes = eng::read_file(path.string(), max_bytes == SIZE_MAX ? max_bytes : max_bytes + 1);
  if (!bytes) return r;
  if (bytes->size() > max_bytes) {
    r.status = CappedRead::Status::TooLarge;
    return r;
  }
  r.status = CappedRead::Status::Read;
  r.text = std::move(*bytes);
  return r;
}

std::filesystem::path temp_path_for(const std::filesystem::path& path) {
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  return tmp;
}

bool write_file_atomically(const std::filesystem::path& path, std::string_view text) {
  const std::filesystem::path folder = path.parent_path();
  std::error_code ec;
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);

  const std::filesystem::path tmp = temp_path_for(path);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = write_all(fd, text) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  sync_folder(folder);
  return true;
}

}  // namespace tavro
