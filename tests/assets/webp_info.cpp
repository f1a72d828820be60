/*
 * Loads the whole file, checks the RIFF frame and takes the canvas size from the first chunk,
 * whose type decides where the size bits lie. Each failed check returns through fail(), so a
 * result has either an error or a kind and a size.
 */
#include "webp_info.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace tavro {

namespace {

// Little-endian: the bytes 2c 00 00 00 give 0x2c, or 44.
std::uint32_t le(const std::uint8_t* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

WebpInfo WebpInfo::fail(std::string why) {
  WebpInfo info;
  info._error = std::move(why);
  return info;
}

WebpInfo WebpInfo::read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(path + ": cannot open");
  const std::vector<std::uint8_t> d((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
  // 12 bytes of RIFF header, 8 of chunk header and 10 of payload: no branch below reads past c[9].
  if (d.size() < 30) return fail(path + ": too short");
  if (std::string(d.begin(), d.begin() + 4) != "RIFF" ||
      std::string(d.begin() + 8, d.begin() + 12) != "WEBP")
    return fail(path + ": not a WebP file");
  // The stored length leaves out its own 8-byte prefix; 64 bits keep the sum from wrapping.
  if (std::uint64_t(le(&d[4], 4)) + 8 != d.size()) return fail(path + ": RIFF size does not match");

  WebpInfo info;
  info._kind.assign(d.begin() + 12, d.begin() + 16);
  const std::uint8_t* c = &d[20];  // chunk payload
  if (info._kind == "VP8X") {
    info._width = static_cast<int>(le(c + 4, 3)) + 1;
    info._height = static_cast<int>(le(c + 7, 3)) + 1;
  } else if (info._kind == "VP8L") {
    if (c[0] != 0x2f) return fail(path + ": bad lossless signature");
    const std::uint32_t bits = le(c + 1, 4);
    info._width = static_cast<int>(bits & 0x3fff) + 1;
    info._height = static_cast<int>((bits >> 14) & 0x3fff) + 1;
  } else if (info._kind == "VP8 ") {
    // Frame tag (3 bytes), start code 9d 01 2a, then 14-bit width and height.
    if (c[3] != 0x9d || c[4] != 0x01 || c[5] != 0x2a) return fail(path + ": bad lossy start code");
    // Unlike the other two kinds, the lossy size is stored without subtracting one.
    info._width = static_cast<int>(le(c + 6, 2) & 0x3fff);
    info._height = static_cast<int>(le(c + 8, 2) & 0x3fff);
  } else {
    return fail(path + ": unknown first chunk " + info._kind);
  }
  return info;
}

}  // namespace tavro
