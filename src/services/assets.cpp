/*
 * Finds the game's folder, checks the files in it, opens the two fonts and decodes pictures on
 * demand. `locate` builds the search order and hands it to `find`, which passes the first existing
 * folder to `open`; an object comes back only if the checks there pass. After that `image` fills a
 * cache as pictures are asked for, and `ready` settles a flag once the files are all present. Both
 * do so from const methods through mutable members, with no lock around them.
 */
#include "services/assets.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "engine/file_bytes.h"
#include "engine/image.h"
#include "engine/system.h"
#include "engine/text/font.h"

namespace tavro {

namespace fs = std::filesystem;

namespace {

#ifdef __EMSCRIPTEN__
constexpr bool PICTURES_MAY_COME_LATER = true;
#else
constexpr bool PICTURES_MAY_COME_LATER = false;
#endif

// The first bytes of a PNG, or of a WebP file (a RIFF file of type WEBP).
bool looks_like_picture(const std::string& path) {
  // Twelve bytes cover both signatures: PNG's takes the first 8, while a WebP file has RIFF at 0
  // to 3, a length at 4 to 7 and WEBP at 8 to 11.
  const auto head = eng::read_file(path, 12);
  if (!head || head->size() != 12) return false;
  const std::string_view h(*head);
  return h.starts_with("\x89PNG\r\n\x1a\n") || (h.starts_with("RIFF") && h.substr(8) == "WEBP");
}

}  // namespace

const std::vector<std::string_view>& Assets::files() {
  static const std::vector<std::string_view> list = {TITLE_FONT,           BODY_FONT,
                                                     "ui/menu_bg.webp",    "ui/p_tavro.webp",
                                                     "ui/p_rerer.webp",    "sprites/sled.png",
                                                     "sprites/house1.png", "sprites/house2.png",
                                                     "sprites/house3.png", "sprites/house4.png",
                                                     "sprites/tree1.png",  "sprites/snowman.png",
                                                     "sprites/rock.png",   "sprites/penguin.png",
                                                     "sprites/log.png",    "sprites/goblin.png",
                                                     "sprites/depot.png"};
  return list;
}

fs::path Assets::build_tree_dir() {
  return fs::path(TAVRO_BUILD_TREE_ASSETS);
}

std::vector<fs::path> Assets::search_order(const std::optional<std::string>& env,
                                           const std::optional<std::string>& bin_dir) {
  if (env) return {fs::path(*env)};
  std::vector<fs::path> order;
  // The path is tidied as text only, without following symlinks: /opt/game/bin gives
  // /opt/game/share/zuzida-tavro.
  if (bin_dir && !bin_dir->empty())
    order.push_back((fs::path(*bin_dir) / ".." / "share" / "zuzida-tavro").lexically_normal());
  order.push_back(build_tree_dir());
  return order;
}

std::unique_ptr<Assets> Assets::find(const std::vector<fs::path>& order, std::string* error) {
  std::string tried;
  for (const fs::path& dir : order) {
    std::error_code ec;
    // With `ec`, a folder that cannot be examined counts as absent instead of throwing. Once a
    // folder exists its result is final: if `open` fails there, later folders are not tried.
    if (fs::is_directory(dir, ec)) return open(dir, error);
    tried += (tried.empty() ? "" : ", ") + dir.string();
  }
  if (error) *error = "no game files found (looked in " + tried + "; set " + ENV + ")";
  return nullptr;
}

std::unique_ptr<Assets> Assets::locate(std::string* error) {
  return find(search_order(eng::env(ENV), eng::program_dir()), error);
}

std::unique_ptr<Assets> Assets::open(const fs::path& root, std::string* error) {
  auto fail = [error](std::string why) {
    if (error) *error = std::move(why);
    return nullptr;
  };
  // The constructor is private, so `std::make_unique` could not call it.
  std::unique_ptr<Assets> a(new Assets());
  a->_root = root;
  bool all = true;
  for (std::string_view rel : files()) {
    std::error_code ec;
    const std::string p = a->path(rel);
    const bool font = rel.starts_with("fonts/");
    if (!fs::is_regular_file(p, ec)) {
      // Fonts must be present even in a page, because they are opened right after this loop.
      if (font || !PICTURES_MAY_COME_LATER) return fail("missing game file " + p);
      all = false;
      continue;
    }
    if (!font && !looks_like_picture(p))
      return fail("game file " + p + " is not a PNG or WebP picture");
  }
  a->_ready = all;
  eng::FontLoad title = eng::Font::load(a->path(TITLE_FONT));
  if (!title) return fail(title.error);
  eng::FontLoad body = eng::Font::load(a->path(BODY_FONT));
  if (!body) return fail(body.error);
  a->_title = std::move(title.font);
  a->_body = std::move(body.font);
  return a;
}

// Defined here because the header only declares `eng::Font`, and destroying the `unique_ptr`
// members needs the full type.
Assets::~Assets() = default;

bool Assets::ready() const {
  // Once true, the answer stays true without touching the disk; until then each call looks for the
  // files again.
  if (_ready) return true;
  std::error_code ec;
  for (std::string_view rel : files())
    if (!fs::is_regular_file(path(rel), ec)) return false;
  // Reached only when the last file is in place, so a bad picture is reported once and does not
  // hold the answer back.
  for (std::string_view rel : files()) {
    if (!rel.starts_with("fonts/") && !looks_like_picture(path(rel)))
      std::fprintf(stderr, "zuzida-tavro: game file %s is not a PNG or WebP picture\n",
                   path(rel).c_str());
  }
  _ready = true;
  return true;
}

eng::TextureRef Assets::image(std::string_view rel) const {
  if (auto it = _images.find(rel); it != _images.end()) return it->second;
  const auto& all = files();
  // Unlisted names and fonts are turned away before the cache, so it holds at most one entry per
  // listed picture.
  if (rel.starts_with("fonts/") || std::find(all.begin(), all.end(), rel) == all.end())
    return eng::placeholder_image();
  eng::TextureRef t = eng::load_image(path(rel));
  _images.emplace(std::string(rel), t);
  return t;
}

}  // namespace tavro
