#pragma once

// The table directory of a TrueType/OpenType font file and, for a variable font, its axes.
//
// Enough of the format to tell that a font file is whole and of the right kind: the sfnt version,
// every table lying inside the file, and the axis tags of the "fvar" table (the body font must
// carry a "wght" axis, since every body text is drawn at weight 800).

#include <string>
#include <vector>

namespace tavro {

class FontFile {
 public:
  static FontFile read(const std::string& path);

  bool ok() const { return _error.empty(); }
  const std::string& error() const { return _error; }
  bool has_table(const std::string& tag) const;
  // Axis tags of the variable font ("wght", ...); empty for a static font.
  const std::vector<std::string>& axes() const { return _axes; }

 private:
  static FontFile fail(std::string why);

  std::string _error;
  std::vector<std::string> _tables;
  std::vector<std::string> _axes;
};

}  // namespace tavro
