/*
 * Decodes PNG files to RGBA pixels, refusing damaged or unsupported ones with an error text
 * instead of a picture. load walks the chunks, checks their CRCs, takes size and colour type from
 * IHDR and joins the IDAT bodies; _decode then inflates them in one go, undoes the row filters and
 * widens each pixel to RGBA. read_header stops after IHDR, so its result has a size but no pixels.
 */
#include "png_image.h"

#include <zlib.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace tavro {

namespace {

constexpr std::array<std::uint8_t, 8> SIGNATURE = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
// Decoded images larger than this are refused rather than allocated; our largest is far smaller.
constexpr std::uint64_t MAX_PIXELS = 16u * 1024u * 1024u;

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

bool read_file(const std::string& path, std::vector<std::uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Bytes per pixel at 8 bits a channel; 0 marks a colour type that load refuses, such as palette
// images (3).
int channels_of(int color_type) {
  switch (color_type) {
    case 0:
      return 1;  // grey
    case 2:
      return 3;  // RGB
    case 4:
      return 2;  // grey + alpha
    case 6:
      return 4;  // RGBA
    default:
      return 0;
  }
}

// Picks whichever of left (a), above (b) and upper left (c) lies nearest to a + b - c. Ties go to
// a, then b, an order the format fixes. For 10, 20, 15 the estimate is 15, the distances are 5, 5,
// 0, and c wins.
std::uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

}  // namespace

PngImage PngImage::fail(std::string why) {
  PngImage img;
  img._error = std::move(why);
  return img;
}

// Points outside the picture give a default Rgba, and so does every point of an image that came
// from read_header.
Rgba PngImage::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= _width || y >= _height || _pixels.empty()) return {};
  return _pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(_width) +
                 static_cast<std::size_t>(x)];
}

PngImage PngImage::read_header(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(path + ": cannot open");
  // Signature 8, chunk length 4, type 4, IHDR body 13 and CRC 4 make 33 bytes; the CRC is not
  // checked here.
  std::array<std::uint8_t, 33> head{};
  in.read(reinterpret_cast<char*>(head.data()), head.size());
  if (in.gcount() != static_cast<std::streamsize>(head.size())) return fail(path + ": too short");
  if (!std::equal(SIGNATURE.begin(), SIGNATURE.end(), head.begin()))
    return fail(path + ": not a PNG file");
  if (be32(&head[8]) != 13 || std::string(reinterpret_cast<const char*>(&head[12]), 4) != "IHDR")
    return fail(path + ": the first chunk is not IHDR");
  PngImage img;
  img._width = static_cast<int>(be32(&head[16]));
  img._height = static_cast<int>(be32(&head[20]));
  if (img._width <= 0 || img._height <= 0) return fail(path + ": empty image");
  return img;
}

PngImage PngImage::load(const std::string& path) {
  std::vector<std::uint8_t> data;
  if (!read_file(path, data)) return fail(path + ": cannot open");
  if (data.size() < SIGNATURE.size() ||
      !std::equal(SIGNATURE.begin(), SIGNATURE.end(), data.begin()))
    return fail(path + ": not a PNG file");

  PngImage img;
  int color_type = -1;
  std::vector<std::uint8_t> idat;
  bool ended = false;
  std::size_t pos = SIGNATURE.size();
  while (!ended) {
    // A chunk takes 12 bytes besides its body: length, type and CRC. This test comes first so that
    // the subtraction in the next one cannot wrap, and together they keep pos within the data.
    if (data.size() - pos < 12) return fail(path + ": truncated chunk");
    const std::uint32_t len = be32(&data[pos]);
    if (len > data.size() - pos - 12) return fail(path + ": chunk runs past the end");
    const std::uint8_t* type = &data[pos + 4];
    const std::uint8_t* body = type + 4;
    // The CRC covers the type and the body but not the length field, hence len + 4.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), type, len + 4);
    if (crc != be32(body + len)) return fail(path + ": bad chunk CRC");
    const std::string name(reinterpret_cast<const char*>(type), 4);
    if (name == "IHDR") {
      if (len != 13) return fail(path + ": bad IHDR");
      img._width = static_cast<int>(be32(body));
      img._height = static_cast<int>(be32(body + 4));
      const int depth = body[8];
      color_type = body[9];
      if (depth != 8 || channels_of(color_type) == 0 || body[12] != 0)
        return fail(path + ": only 8-bit, non-interlaced grey/RGB(A) images are read");
      if (img._width <= 0 || img._height <= 0 ||
          std::uint64_t(img._width) * std::uint64_t(img._height) > MAX_PIXELS)
        return fail(path + ": unreasonable size");
    } else if (name == "IDAT") {
      // The compressed stream may be split anywhere between IDAT chunks, so the pieces are joined
      // before inflating.
      idat.insert(idat.end(), body, body + len);
    } else if (name == "IEND") {
      ended = true;
    } else if (!(type[0] & 0x20)) {
      // A capital first letter (bit 0x20 clear) marks a chunk a decoder must understand. Others,
      // such as tEXt, are skipped once their CRC holds.
      return fail(path + ": unknown critical chunk " + name);
    }
    pos += 12 + len;
  }
  if (color_type < 0) return fail(path + ": no IHDR");
  if (!img._decode(idat, color_type)) return fail(path + ": bad image data");
  return img;
}

bool PngImage::_decode(const std::vector<std::uint8_t>& idat, int color_type) {
  const int ch = channels_of(color_type);
  const std::size_t stride = static_cast<std::size_t>(_width) * static_cast<std::size_t>(ch);
  const std::size_t rows = static_cast<std::size_t>(_height);
  // Each row is preceded by one filter byte: 2 x 3 RGBA pixels need (8 + 1) * 3 = 27 bytes. Data
  // that inflates to more or fewer is refused.
  std::vector<std::uint8_t> raw((stride + 1) * rows);
  uLongf raw_len = static_cast<uLongf>(raw.size());
  if (uncompress(raw.data(), &raw_len, idat.data(), static_cast<uLong>(idat.size())) != Z_OK ||
      raw_len != raw.size())
    return false;

  // The row above the first counts as zeros, which the filters rely on.
  std::vector<std::uint8_t> prev(stride, 0), cur(stride);
  _pixels.resize(static_cast<std::size_t>(_width) * rows);
  for (std::size_t y = 0; y < rows; ++y) {
    const std::uint8_t* line = &raw[y * (stride + 1)];
    const int filter = line[0];
    for (std::size_t i = 0; i < stride; ++i) {
      // Neighbours are the same channel one pixel back, ch bytes away, and are taken from rows
      // already unfiltered; left of the first pixel they are 0.
      const int a = i >= static_cast<std::size_t>(ch) ? cur[i - ch] : 0;
      const int b = prev[i];
      const int c = i >= static_cast<std::size_t>(ch) ? prev[i - ch] : 0;
      int v = line[1 + i];
      switch (filter) {
        case 0:
          break;
        case 1:
          v += a;
          break;
        case 2:
          v += b;
          break;
        case 3:
          v += (a + b) / 2;
          break;
        case 4:
          v += paeth(a, b, c);
          break;
        default:
          return false;
      }
      // Filter sums wrap modulo 256: 200 + 100 is stored as 44.
      cur[i] = static_cast<std::uint8_t>(v);
    }
    for (int x = 0; x < _width; ++x) {
      const std::uint8_t* p = &cur[static_cast<std::size_t>(x) * static_cast<std::size_t>(ch)];
      Rgba& px = _pixels[y * static_cast<std::size_t>(_width) + static_cast<std::size_t>(x)];
      switch (color_type) {
        case 0:
          px = {p[0], p[0], p[0], 255};
          break;
        case 2:
          px = {p[0], p[1], p[2], 255};
          break;
        case 4:
          px = {p[0], p[0], p[0], p[1]};
          break;
        default:
          px = {p[0], p[1], p[2], p[3]};
          break;
      }
    }
    // The finished row becomes the one above; the old buffer is wholly overwritten next time
    // round.
    std::swap(prev, cur);
  }
  return true;
}

}  // namespace tavro
