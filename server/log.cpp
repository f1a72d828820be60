/*
 * Writes each message to stderr as one UTC-stamped line, plain or JSON. The format is a
 * process-wide atomic read afresh for each line, so a change applies from the next one.
 */
#include "log.h"

#include <atomic>
#include <ctime>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

namespace relay {

namespace {

std::atomic<LogFormat> g_format{LogFormat::Text};
std::mutex g_mutex;

}  // namespace

void set_log_format(LogFormat format) {
  g_format = format;
}

void log_line(std::string_view message) {
  std::time_t t = std::time(nullptr);
  char stamp[32];
  std::tm tm{};
  // Fills this call's own `tm`, not the static one `gmtime` shares, so no lock is needed yet.
  gmtime_r(&t, &tm);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
  std::string line;
  if (g_format == LogFormat::Json) {
    // Names and addresses come from outside: dump escapes them, and replaces bad UTF-8.
    line = nlohmann::json{{"time", stamp}, {"msg", std::string(message)}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
  } else {
    line = std::string(stamp) + " " + std::string(message);
  }
  line += '\n';
  // Taken only once the line is complete: threads format in parallel and only the write waits.
  std::lock_guard lock(g_mutex);
  std::cerr << line << std::flush;
}

}  // namespace relay
