#pragma once
// A saved race read from its file, as `tavro-sim --verify` and `race-shot --watch` take it: at
// most one byte more than a saved race may hold is read, so a huge file is refused at once, and
// the text is decoded by the rules' strict reader.

#include <fstream>
#include <string>

#include "rules/json/saved_race_json.h"

namespace cli {

inline tavro::SavedRace read_saved_race(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    tavro::SavedRace none;
    none.error = "cannot read the file";
    return none;
  }
  std::string text(tavro::SAVED_RACE_BYTES + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return tavro::decode_saved_race_text(text);
}

}  // namespace cli
