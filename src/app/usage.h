#pragma once
// What the game's program takes: its command line and the environment variables it reads, one
// row each, in one table. `--help` is printed from it, and the manual page's OPTIONS and
// ENVIRONMENT are written from it when the package is built, so the two always agree. A help
// text may hold line breaks: `--help` keeps them, the manual fills its paragraphs anyway.

#include <span>
#include <string>

namespace tavro {

struct UsageRow {
  const char* name;   // "--screenshot", "TAVRO_SERVER"
  const char* value;  // "FILE.png", or nullptr
  const char* help;
};

std::span<const UsageRow> game_options();
std::span<const UsageRow> game_environment();
std::string game_usage();

}  // namespace tavro
