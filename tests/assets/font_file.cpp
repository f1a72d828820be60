/*
 * Reads a font file whole into memory, checks its version and table directory, and keeps the table
 * tags and, for a variable font, the axis tags. Lengths are checked before the bytes they cover
 * are read, because the byte reader checks nothing itself. A failure returns a fresh FontFile
 * holding just the error text, so tables read before it are dropped.
 */
#include "font_file.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>

namespace tavro {

namespace {

// Big-endian number of up to four bytes: 01 02 gives 1 * 256 + 2 = 258. The caller makes sure that
// at + bytes stays inside d.
std::uint32_t be(const std::vector<std::uint8_t>& d, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | d[at + static_cast<std::size_t>(i)];
  return v;
}

}  // namespace

FontFile FontFile::fail(std::string why) {
  FontFile f;
  f._error = std::move(why);
  return f;
}

bool FontFile::has_table(const std::string& tag) const {
  return std::find(_tables.begin(), _tables.end(), tag) != _tables.end();
}

FontFile FontFile::read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(path + ": cannot open");
  const std::vector<std::uint8_t> d((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
  if (d.size() < 12) return fail(path + ": too short");
  const std::uint32_t version = be(d, 0, 4);
  if (version != 0x00010000 && version != 0x74727565 /* 'true' */)
    return fail(path + ": not a TrueType font");
  const std::size_t count = be(d, 4, 2);
  if (d.size() < 12 + 16 * count) return fail(path + ": table directory runs past the end");

  FontFile f;
  std::size_t fvar_at = 0, fvar_len = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t rec = 12 + 16 * i;
    const std::string tag(d.begin() + static_cast<long>(rec),
                          d.begin() + static_cast<long>(rec) + 4);
    const std::size_t off = be(d, rec + 8, 4), len = be(d, rec + 12, 4);
    // Comparing len with what is left after off avoids a sum that could wrap. An empty table right
    // at the end passes.
    if (off > d.size() || len > d.size() - off)
      return fail(path + ": table " + tag + " out of file");
    f._tables.push_back(tag);
    if (tag == "fvar") fvar_at = off, fvar_len = len;
  }
  if (fvar_len >= 16) {
    // fvar header: version, axesArrayOffset, reserved, axisCount, axisSize, ...
    const std::size_t axes_off = be(d, fvar_at + 4, 2);
    const std::size_t axis_count = be(d, fvar_at + 8, 2), axis_size = be(d, fvar_at + 10, 2);
    // An axis record opens with its four-byte tag. One axis of 20 bytes at offset 16 needs a table
    // of 36.
    if (axis_size < 20 || axes_off + axis_count * axis_size > fvar_len)
      return fail(path + ": bad fvar table");
    for (std::size_t a = 0; a < axis_count; ++a) {
      const auto at = static_cast<long>(fvar_at + axes_off + a * axis_size);
      f._axes.emplace_back(d.begin() + at, d.begin() + at + 4);
    }
  }
  return f;
}

}  // namespace tavro
