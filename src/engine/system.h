#pragma once
// What the game asks of the system outside the window: a clock, environment variables, the
// per-user data folder, the program's own folder, making folders, the build's version, and
// whether it runs on a handheld (its vibrator is a `Vibrator`, vibrator.h), and handing a link
// on to the system's share sheet or clipboard.

#include <cstdint>
#include <optional>
#include <string>

namespace eng {

// Milliseconds since the engine's clock started (the first call).
std::uint64_t ticks_ms();
// The variable's value, or nullopt when unset. An empty value is a value.
std::optional<std::string> env(const std::string& name);
// The folder where this user's files for the application live (made if missing), ending in a
// separator; nullopt when the system offers none.
std::optional<std::string> user_data_dir(const std::string& org, const std::string& app);
// The folder the running program lies in, ending in a separator; nullopt when unknown.
std::optional<std::string> program_dir();
// Makes `path` and every missing parent. True when the folder exists afterwards.
bool make_dirs(const std::string& path);
// The application's version from the build, such as "0.1.0".
std::string version();
bool is_mobile();
// Whether the device's main pointer is a finger (a phone's or tablet's browser, a handheld): what
// a player is shown to do before the first touch says so.
bool touch_screen();

// How a link was handed on: through the system's share sheet (a phone's browser with the Web
// Share API), copied to the clipboard, or not at all.
enum class ShareWay { Sheet, Clipboard, None };
// Hands `url` on the best way the system has: the share sheet where there is one (titled
// `title`), else the clipboard.
ShareWay share_link(const std::string& url, const std::string& title);

}  // namespace eng
