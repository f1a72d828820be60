#include "engine/system.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifndef ENG_APP_VERSION
#define ENG_APP_VERSION "0.0.0"
#endif

namespace eng {

std::uint64_t ticks_ms() {
  using clock = std::chrono::steady_clock;
  static const clock::time_point start = clock::now();
  return std::uint64_t(
      std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start).count());
}

std::optional<std::string> env(const std::string& name) {
  if (name.empty()) return std::nullopt;
  const char* v = std::getenv(name.c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

std::optional<std::string> user_data_dir(const std::string& org, const std::string& app) {
  char* p = SDL_GetPrefPath(org.empty() ? nullptr : org.c_str(), app.c_str());
  if (!p) return std::nullopt;
  std::string out(p);
  SDL_free(p);
  return out;
}

std::optional<std::string> program_dir() {
  char* p = SDL_GetBasePath();
  if (!p) return std::nullopt;
  std::string dir = p;
  SDL_free(p);
  return dir;
}

bool make_dirs(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return std::filesystem::is_directory(path, ec);
}

std::string version() {
  return ENG_APP_VERSION;
}

bool is_mobile() {
#if defined(__ANDROID__) || defined(__IPHONEOS__)
  return true;
#else
  return false;
#endif
}

}  // namespace eng
