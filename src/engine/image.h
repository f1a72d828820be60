#pragma once
// Loading pictures (PNG, WebP) into textures, and writing pixels out as PNG. A picture that cannot
// be read gives a magenta-and-black checkerboard of the same kind of size, so the hole shows on
// screen, and one line on standard error naming the file and the reason; it never stops the game.
// Pictures read on workers, handed over between frames, are the app's `ImageQueue`
// (image_queue.h).

#include <string>

#include "engine/texture.h"

namespace eng {

// Never null: the picture, or the placeholder.
TextureRef load_image(const std::string& path);
// Null when the file cannot be read, with no message (for callers that have a fallback).
TextureRef try_load_image(const std::string& path, std::string* error = nullptr);
// The checkerboard shown in place of a missing picture.
TextureRef placeholder_image();
// SDL_image's codecs, set up once for the whole process (SDL_image keeps them as its own global
// state); safe from any thread, and done by the loaders above before they decode.
void init_image_codecs();
// The width and height a PNG or WebP file's header gives, if it is one.
bool image_size(const std::string& path, int& w, int& h);

// RGBA rows, w*h*4 bytes.
bool save_png(const std::string& path, int w, int h, const std::uint8_t* rgba,
              std::string* error = nullptr);

}  // namespace eng
