// tavro-manual: a manual page from its template, with the program's options and environment
// written in from the same tables its --help is printed from, so the page cannot fall behind.
//   tavro-manual relay|game TEMPLATE OUT
// In the template, a line `.\" tavro-manual: options` becomes the OPTIONS entries and
// `.\" tavro-manual: environment` the ENVIRONMENT entries.

#include <cctype>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/usage.h"
#include "options.h"
#include "tavro_version.h"

namespace {

// Text as roff prints it: backslashes and hyphens escaped (a hyphen in an option must stay a
// minus sign to be searched for and pasted), lines joined (roff fills the paragraph anyway) but
// for a new line at each new sentence, and nothing at a line's start read as a request.
std::string roff(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Each sentence on a line of its own, so roff spaces sentences as sentences.
    const bool sentence_end = (c == ' ' || c == '\n') && i > 0 && text[i - 1] == '.' &&
                              i + 1 < text.size() &&
                              std::isupper(static_cast<unsigned char>(text[i + 1]));
    if (sentence_end)
      out += '\n';
    else if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else if (c == '\n')
      out += ' ';
    else
      out += c;
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

// One tagged paragraph: the names in bold (", " between them), then the value in italics.
std::string item(const std::string& names, const char* value, const char* joiner,
                 const std::string& help) {
  std::string head;
  std::size_t at = 0;
  while (at <= names.size()) {
    std::size_t end = names.find(", ", at);
    if (end == std::string::npos) end = names.size();
    if (!head.empty()) head += ", ";
    head += "\\fB" + roff(names.substr(at, end - at)) + "\\fR";
    at = end + 2;
  }
  if (value) head += std::string(joiner) + "\\fI" + roff(value) + "\\fR";
  return ".TP\n" + head + "\n" + roff(help) + "\n";
}

std::string relay_options() {
  std::string out;
  for (const relay::OptionSpec& o : relay::option_table())
    out += item(o.flag, o.value, " ", relay::option_help(o));
  out += item("--version", nullptr, "", "Print the version and quit.");
  out += item("-h, --help", nullptr, "", "Print the usage and quit.");
  return out;
}

std::string relay_environment() {
  std::string out;
  for (const relay::OptionSpec& o : relay::option_table())
    out += item(relay::env_name(o.flag), o.value ? o.value : "1", "=",
                std::string("As ") + o.flag + (o.value ? "." : " (0 or empty: off)."));
  return out;
}

std::string game_rows(std::span<const tavro::UsageRow> rows, const char* joiner) {
  std::string out;
  for (const tavro::UsageRow& r : rows) out += item(r.name, r.value, joiner, r.help);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (tavro::print_version_if_asked(argc, argv, "tavro-manual")) return 0;
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() != 3 || (args[0] != "relay" && args[0] != "game")) {
    std::cerr << "usage: tavro-manual relay|game TEMPLATE OUT\n";
    return 2;
  }
  const bool relay = args[0] == "relay";
  std::ifstream in(args[1]);
  if (!in) {
    std::cerr << "tavro-manual: cannot read " << args[1] << "\n";
    return 1;
  }
  std::ostringstream page;
  int filled = 0;
  for (std::string line; std::getline(in, line);) {
    if (line == ".\\\" tavro-manual: options") {
      page << (relay ? relay_options() : game_rows(tavro::game_options(), " "));
      ++filled;
    } else if (line == ".\\\" tavro-manual: environment") {
      page << (relay ? relay_environment() : game_rows(tavro::game_environment(), "="));
      ++filled;
    } else {
      page << line << "\n";
    }
  }
  if (filled != 2) {
    std::cerr << "tavro-manual: " << args[1] << " lacks the options or the environment line\n";
    return 1;
  }
  std::ofstream out(args[2], std::ios::binary);
  out << page.str();
  if (!out.flush()) {
    std::cerr << "tavro-manual: cannot write " << args[2] << "\n";
    return 1;
  }
  return 0;
}
