#pragma once
// What the game asks of the system outside the window: a clock, environment variables, the
// per-user data folder, the program's own folder, making folders, the build's version, and
// whether it runs on a handheld (its vibrator is a `Vibrator`, vibrator.h).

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

}  // namespace eng
