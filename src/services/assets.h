#pragma once
// The game's files on disk: the two fonts, the menu pictures and the world's sprites. The folder
// is chosen once at start-up and every file is checked then (the fonts are opened, each picture
// must be there and begin as a PNG or WebP file does), so a broken install stops with one clear
// message instead of drawing placeholders; the fonts and the pictures (decoded when first asked
// for) are then handed down through `Services` to whatever draws.
//
// Where the folder is looked for, first match wins:
//   1. $TAVRO_ASSETS, when set (used alone: a wrong override is an error, never skipped);
//   2. share/zuzida-tavro beside the program's install prefix (<program folder>/../share/...);
//   3. the source tree's assets folder the program was built from.
//
//   std::string err;
//   auto assets = Assets::locate(&err);
//   if (!assets) { std::fprintf(stderr, "zuzida-tavro: %s\n", err.c_str()); return 1; }

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/texture.h"

namespace eng {
class Font;
}

namespace tavro {

class Assets {
 public:
  static constexpr const char* ENV = "TAVRO_ASSETS";
  static constexpr const char* TITLE_FONT = "fonts/LilitaOne.ttf";
  static constexpr const char* BODY_FONT = "fonts/Nunito.ttf";
  // Every file the game reads, relative to the folder.
  static const std::vector<std::string_view>& files();

  // The folders to try, in order, from the override (nullopt: unset) and the program's folder
  // (nullopt: unknown).
  static std::vector<std::filesystem::path> search_order(const std::optional<std::string>& env,
                                                         const std::optional<std::string>& bin_dir);
  // Opens the first folder of `order` that exists; null with `error` set when none does or
  // when the one found lacks a file.
  static std::unique_ptr<Assets> find(const std::vector<std::filesystem::path>& order,
                                      std::string* error);
  // `find` over the search order of this process (environment and program folder).
  static std::unique_ptr<Assets> locate(std::string* error);
  // Opens one folder: every file must be there, the fonts must open and every picture must start
  // as its kind of file does. Nothing is decoded yet, so the first frame does not wait for it.
  // In a page, a picture may still be on its way (see `ready`).
  static std::unique_ptr<Assets> open(const std::filesystem::path& root, std::string* error);
  // The source tree's folder this program was built with.
  static std::filesystem::path build_tree_dir();

  ~Assets();
  Assets(const Assets&) = delete;
  Assets& operator=(const Assets&) = delete;

  // Whether every file is there. Always, but in a page until its last pictures have arrived;
  // each one is checked as it comes, and one that fails the check is drawn as the placeholder.
  bool ready() const;

  const std::filesystem::path& root() const { return _root; }
  std::string path(std::string_view rel) const { return (_root / rel).string(); }
  // Never null.
  eng::Font* title_font() const { return _title.get(); }
  eng::Font* body_font() const { return _body.get(); }
  // The picture `rel` (one of `files()`), decoded on the first call and kept; the placeholder for
  // any other.
  eng::TextureRef image(std::string_view rel) const;

 private:
  Assets() = default;

  std::filesystem::path _root;
  std::unique_ptr<eng::Font> _title;
  std::unique_ptr<eng::Font> _body;
  mutable std::map<std::string, eng::TextureRef, std::less<>> _images;
  mutable bool _ready = false;
};

}  // namespace tavro
