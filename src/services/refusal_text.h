#pragma once
// What the player reads when the relay refuses something: the game's one catalogue of those
// texts, by the refusal's code. The relay sends only the code (`protocol::RefusalCode`), so every
// word the player sees is written here, in the game's language; a code from a newer relay that
// this build does not know reads as `Unknown` and is shown a text of its own.

#include <string_view>

#include "protocol/refusal_code.h"

namespace tavro {

std::string_view refusal_text(protocol::RefusalCode code);

}  // namespace tavro
