#pragma once
// Race traffic is almost every frame the server sees, so it skips building a JSON tree: one
// pass of a small strict scanner, which allocates nothing, checks that the frame is well-formed
// JSON and exactly an object with "t": "r" and an object "d" (no other keys, no key twice, so no
// partner can be shown a forged "t"). It holds the frame to the protocol's limits as the codec
// does (FRAME_BYTES, FRAME_VALUES, MAX_DEPTH) and takes no number past a double's range, nor an
// unpaired surrogate escape, which the codec refuses too: a frame that passes is one the
// partner's game reads. Frames that pass are forwarded byte for byte; the rest take the general
// path.

#include <string_view>

namespace relay {

bool is_relay_frame(std::string_view frame);

}  // namespace relay
