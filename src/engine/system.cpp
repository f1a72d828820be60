/*
 * Wraps SDL, the C++ standard library and, in a browser build, small pieces of JavaScript behind
 * plain functions. Failures come back as nullopt, false or ShareWay::None. Apart from the clock's
 * start point the functions keep no state here and need no order of calls.
 */
#include "engine/system.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#ifdef __EMSCRIPTEN__
// 1: the share sheet was opened, 2: the text went to the clipboard (both may still be declined
// by the browser later, out of the program's sight), 0: neither is offered.
EM_JS(int, eng_share_link, (const char* url, const char* title), {
  const u = UTF8ToString(url);
  const t = UTF8ToString(title);
  if (typeof navigator.share == 'function') {
    // The promise settles after this function has returned, so a refusal can only be logged;
    // catching it keeps it from surfacing as an unhandled rejection.
    navigator.share({url : u, title : t}).catch(function(e) { console.log('share: ' + e); });
    return 1;
  }
  if (navigator.clipboard && typeof navigator.clipboard.writeText == 'function') {
    navigator.clipboard.writeText(u).catch(function(e) { console.log('clipboard: ' + e); });
    return 2;
  }
  return 0;
});
#endif

#ifndef ENG_APP_VERSION
#define ENG_APP_VERSION "0.0.0"
#endif

namespace eng {

std::uint64_t ticks_ms() {
  using clock = std::chrono::steady_clock;
  // Set once, on the first call, which therefore returns about 0. A steady clock does not jump
  // when the system time is changed.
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
  // SDL allocated the string, so it is copied and then released with SDL_free, not delete or free.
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
  // create_directories returns false for a folder that already exists, so its result is ignored
  // and the folder itself is checked. A plain file at `path` gives false.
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

bool touch_screen() {
#ifdef __EMSCRIPTEN__
  return EM_ASM_INT({
           return typeof matchMedia == 'function' && matchMedia('(pointer: coarse)').matches ? 1
                                                                                             : 0;
         }) != 0;
#else
  return is_mobile();
#endif
}

ShareWay share_link(const std::string& url, const std::string& title) {
#ifdef __EMSCRIPTEN__
  switch (eng_share_link(url.c_str(), title.c_str())) {
    case 1:
      return ShareWay::Sheet;
    case 2:
      return ShareWay::Clipboard;
    default:
      return ShareWay::None;
  }
#else
  (void)title;
  // SDL returns 0 on success.
  return SDL_SetClipboardText(url.c_str()) == 0 ? ShareWay::Clipboard : ShareWay::None;
#endif
}

}  // namespace eng
