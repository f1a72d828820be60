#pragma once
// Why the relay refused a request, as the "code" of its "err". The relay says only which refusal
// it is; the game shows the player its own words for it (`services/refusal_text.h`), so the two
// ends share the reason and only the game holds the text. On the wire a code is a short, stable
// word ("room_full"); a word this build does not know (from a newer relay) reads as `Unknown`, for
// which the game has a text of its own too.
//
// Apart from `messages.h` so that the relay's switchboard, which refuses frames the session could
// not accept, names a reason without the whole catalogue.

#include <string_view>

namespace tavro::protocol {

enum class RefusalCode {
  Unknown,            // a code this build does not know; the relay never sends it
  BadMessage,         // not a message (not a JSON object, binary, fields unreadable)
  TooLarge,           // a frame past the size limit
  UnknownKind,        // a "t" outside the catalogue
  NoHello,            // a request that needs a "hello" first
  AlreadyIdentified,  // a second "hello" for another player on one connection
  NoSuchRoom,
  BadCode,  // not four letters
  RoomFull,
  InRoom,     // create or join while in a room
  NotInRoom,  // a room's request from a player in none
  NotOwner,   // a request only the room's creator may make
  NeedTwo,    // a start without both members connected
  BadName,    // a rename to a name the rules refuse
  BadRoute,
  BadResult,       // a report whose fields do not decode
  NotPilot,        // an online result from the deliverer
  NoRace,          // an online result with no race going on in the room
  ReportsTooFast,  // results faster than the per-player pace
  StoreFailed,     // the ranking could not be written: the report may come again
  ResultMismatch,  // the claimed score or stars are not the replay's
  BadRecord,       // the record does not decode, or is another race's
  WrongSeed,       // a seed the relay did not hand out, or not the room's race's
  BadRun,          // a "watch" of no valid run number
  RunGone,         // a "watch" of a run no longer in the ranking
  WatchesTooFast,  // records asked for faster than the per-player pace
  ServerFull,      // the player or room cap is reached
  TooManyRooms,    // one address's room cap is reached
  Unavailable,     // a change the relays' shared store could not take now: it may come again
};

std::string_view refusal_code_name(RefusalCode c);
// `Unknown` for a word that names no code of this build.
RefusalCode refusal_code_from(std::string_view s);

}  // namespace tavro::protocol
