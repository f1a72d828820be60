#pragma once
// The one set of limits of the relay protocol. The server refuses what falls outside them, the
// client drops a server message that does, and the screens size their entries by them, so both
// ends agree on every bound by construction.

#include <cstddef>
#include <cstdint>

namespace tavro::protocol {

constexpr std::size_t NAME_LEN = 14;          // characters of a player's name
constexpr std::size_t TEAM_LEN = 40;          // characters of a team in the ranking
constexpr std::size_t CODE_LEN = 4;           // letters of a room code
constexpr std::size_t REPORT_ID_LEN = 32;     // bytes of a report's id
constexpr std::size_t TOKEN_LEN = 64;         // bytes of a reconnection token (the relay draws 32)
constexpr std::size_t REFUSAL_CODE_LEN = 32;  // bytes of a refusal's code
constexpr int ROUTES = 3;                     // route numbers run 0..ROUTES-1
constexpr int ROOM_SIZE = 2;                  // members of a room
constexpr std::size_t RANK_ROWS = 50;         // rows of one route's ranking in a reply
constexpr int STARS_MAX = 3;
constexpr int SCORE_MAX = 10'000'000;
// Race seeds run 1..SEED_MAX: each is a number JSON carries exactly (within a double's 53
// bits), and the rules' arithmetic on it stays far from overflowing. The relay never hands out a
// seed twice (see the relay's SeedIssue), so the range is wide; races before it had seeds up to a
// million, which still decode.
using Seed = std::int64_t;
constexpr Seed SEED_MAX = (Seed{1} << 53) - 1;
constexpr int ID_MAX = 2'147'483'647;  // a ranked run's number
// A player's id: drawn at random by the relay from 1..PLAYER_ID_MAX, so that ids given out by
// several relay instances, or by one before and after its store was lost, never meet. The bound
// is the largest integer a JSON number carries exactly in every reader.
using PlayerId = std::int64_t;
constexpr PlayerId PLAYER_ID_MAX = (PlayerId{1} << 53) - 1;
// How long a seed handed out for a local race stays good, and how many one player may hold.
constexpr int SEED_LIFE_S = 30 * 60;
constexpr int SEEDS_HELD = 4;
// Seeds one player may ask for at once, and how often one more: a race takes longer.
constexpr int SEED_BURST = 8;
constexpr int SEED_EVERY_S = 10;
// The longest wait a passing refusal of a report may ask for.
constexpr int RETRY_MAX_S = 3600;
// The base64 text of a race's record in a report (the rules' own bound is below it).
constexpr std::size_t RECORD_TEXT = 56 * 1024;
// Records of ranked runs one player may ask for at once ("watch"), and how often one more.
constexpr int WATCH_BURST = 6;
constexpr int WATCH_EVERY_S = 2;
// Our messages nest a few levels at most. Deeper input is refused before it is built, since
// copying, printing and freeing a document all recurse once per level: a frame of brackets
// would otherwise run either end out of stack.
constexpr int MAX_DEPTH = 64;
// The work one frame may cost its reader, at either end. A frame is read in one pass, in time
// linear in its length, and refused as malformed as soon as it passes FRAME_BYTES of text (the
// client's socket takes no longer frame) or FRAME_VALUES values (every object, list, key,
// string, number, true, false and null counts one). The largest real frames, a full ranking or
// a snapshot with its most events, hold a few thousand: whatever a peer sends, one frame costs
// at most one pass over 256 KiB and a document of 16 384 values.
constexpr std::size_t FRAME_BYTES = 256 * 1024;
constexpr std::size_t FRAME_VALUES = 16 * 1024;

}  // namespace tavro::protocol
