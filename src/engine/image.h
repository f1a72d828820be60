#pragma once
// Loading pictures (PNG, WebP) into textures, and writing pixels out as PNG. A picture that cannot
// be read gives a magenta-and-black checkerboard of the same kind of size, so the hole shows on
// screen, and one line on standard error naming the file and the reason; it never stops the game.

#include <string>

#include "engine/texture.h"

namespace eng {

// Never null: the picture, or the placeholder.
TextureRef load_image(const std::string& path);
// Null when the file cannot be read, with no message (for callers that have a fallback).
TextureRef try_load_image(const std::string& path, std::string* error = nullptr);
// The checkerboard shown in place of a missing picture.
TextureRef placeholder_image();
// Reads the picture on a worker thread: the texture comes back at once, of the picture's size (from
// the file's header) and clear until its pixels arrive, so a large picture costs the first frame
// nothing. deliver_loaded_images() puts finished pictures into their textures. A file whose
// header cannot be read is loaded at once, as load_image would. A page has no worker: there
// deliver_loaded_images() decodes them itself, one a call, from its second call on (a WebP
// picture a slice of its bytes a call).
TextureRef load_image_later(const std::string& path);
// Hands over the pictures decoded since the last call (the frame loop calls it between frames);
// true when any texture changed. With `wait`, first waits for every picture still being read.
bool deliver_loaded_images(bool wait = false);
// Whether any picture from load_image_later is still being read or not yet handed over.
bool images_pending();
// The width and height a PNG or WebP file's header gives, if it is one.
bool image_size(const std::string& path, int& w, int& h);

// RGBA rows, w*h*4 bytes.
bool save_png(const std::string& path, int w, int h, const std::uint8_t* rgba,
              std::string* error = nullptr);

}  // namespace eng
