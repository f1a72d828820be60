#pragma once
// Pictures read on worker threads and handed over between frames. The app owns one
// (`App::images`) and hands over, before each frame, what arrived since the last; whatever wants a
// large picture without a pause in the frame that first shows it asks the app's queue for it. The
// texture comes back at once, of the picture's size (from the file's header) and clear until its
// pixels arrive. A file whose header cannot be read is loaded at once, as load_image would. A page
// has no worker: there `deliver` decodes the pictures itself, one a call, from its second call on,
// and a large WebP picture a slice of its bytes a call (libwebp's incremental decoder), so no
// frame of a phone's page waits for a whole picture.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/texture.h"

namespace eng {

class ImageQueue {
 public:
  ImageQueue();
  // Waits for the pictures still being read.
  ~ImageQueue();
  ImageQueue(const ImageQueue&) = delete;
  ImageQueue& operator=(const ImageQueue&) = delete;

  // Never null: the picture to come, or (header unreadable) the picture or placeholder now.
  TextureRef load_later(const std::string& path);
  // Hands over the pictures decoded since the last call; true when any texture changed. With
  // `wait`, first waits for every picture still being read.
  bool deliver(bool wait = false);
  // Whether any picture is still being read or not yet handed over.
  bool pending() const;

 private:
  struct Pending;

  mutable std::mutex _lock;
  std::vector<Pending> _pending;
  int _calls = 0;  // of deliver: a page decodes from the second on
};

}  // namespace eng
