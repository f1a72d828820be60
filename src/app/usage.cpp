/*
 * Holds two constant tables of what the program reads, its options and its environment variables,
 * and lays both out as the text of the usage message. `game_usage` passes each table through
 * `rows`, while the two accessors hand out the same arrays as views, so a row added to a table
 * shows up in both uses.
 */
#include "app/usage.h"

namespace tavro {

namespace {

// A null value prints the name alone. Breaks inside a help text carry no indent of their own,
// since `rows` adds it.
const UsageRow OPTIONS[] = {
    {"--screenshot", "FILE.png",
     "Render the first frames of the main menu without a window or a sound card,\n"
     "save them as a PNG file and quit."},
    {"--version", nullptr, "Print the version and quit."},
    {"-h, --help", nullptr,
     "Print the usage, the options and the environment variables, and quit."},
};

const UsageRow ENVIRONMENT[] = {
    {"TAVRO_SERVER", "ws[s]://HOST:PORT/ws",
     "The relay server for this run, over the one chosen in AJUSTES (kept in the\n"
     "settings file if they are saved during the run); an empty value is ignored."},
    {"TAVRO_ROOM", "CODE",
     "A room code: open straight into that room's lobby and join it once the relay\n"
     "has greeted the game, as a join link does."},
    {"TAVRO_CA_FILE", "FILE.pem", "An extra certificate authority trusted for wss:// addresses."},
    {"TAVRO_ASSETS", "DIR",
     "The folder of the game's fonts and pictures. Without it the game looks in\n"
     "../share/zuzida-tavro beside the program's folder, then in the source tree\n"
     "it was built from."},
    {"XDG_DATA_HOME", "DIR",
     "The settings and best results are kept in DIR/zuzida-tavro/settings.cfg\n"
     "(default ~/.local/share/zuzida-tavro/settings.cfg)."},
    {"SDL_VIDEODRIVER, SDL_AUDIODRIVER", nullptr,
     "SDL's display and sound drivers; dummy runs without either."},
    {"TAVRO_FRAME_LOG", "FILE",
     "Each frame's work in milliseconds, one line a frame, and the worst at exit;\n"
     "also how long start-up took, up to the end of the first frame."},
    {"TAVRO_AUTOTEST", "1",
     "The game plays itself, for testing (with TAVRO_MODE, TAVRO_ROUTE, TAVRO_CODE,\n"
     "TAVRO_NAME, TAVRO_SHOTS, TAVRO_SHOT_EVERY, TAVRO_TEST_SECS, TAVRO_LOG_EVENTS,\n"
     "TAVRO_HEARTBEAT, TAVRO_RACE_SECS, TAVRO_RECORD, TAVRO_HANDS and TAVRO_SEED)."},
};

// Help starts at column 26. A `head` of 26 characters or more takes a line of its own, so at least
// one space parts it from its help: "  --screenshot FILE.png" is 23 long and gets 3 spaces, "
// TAVRO_SERVER=ws[s]://HOST:PORT/ws" is 35 and wraps.
void rows(std::string& out, std::span<const UsageRow> table) {
  constexpr std::size_t COLUMN = 26;
  for (const UsageRow& r : table) {
    std::string head = std::string("  ") + r.name;
    // A name starting with a dash is an option, parted from its value by a space; a variable takes
    // "=".
    if (r.value) head.append(r.name[0] == '-' ? " " : "=").append(r.value);
    out += head;
    if (head.size() + 1 > COLUMN)
      out.append("\n").append(COLUMN, ' ');
    else
      out.append(COLUMN - head.size(), ' ');
    for (const char* c = r.help; *c; ++c) {
      out += *c;
      if (*c == '\n') out.append(COLUMN, ' ');
    }
    out += '\n';
  }
}

}  // namespace

// The view stays valid for the whole run, as the table has static storage.
std::span<const UsageRow> game_options() {
  return OPTIONS;
}

std::span<const UsageRow> game_environment() {
  return ENVIRONMENT;
}

std::string game_usage() {
  std::string out = "usage: zuzida-tavro [--screenshot FILE.png]\n";
  rows(out, OPTIONS);
  out += "environment:\n";
  rows(out, ENVIRONMENT);
  return out;
}

}  // namespace tavro
