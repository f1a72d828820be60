#pragma once
// The relay's log: one line per event on standard error, as plain text with a UTC time stamp or,
// for log collectors, as one JSON object per line. Safe from any thread; lines never interleave.

#include <string_view>

namespace relay {

enum class LogFormat { Text, Json };

void set_log_format(LogFormat format);
void log_line(std::string_view message);

}  // namespace relay
