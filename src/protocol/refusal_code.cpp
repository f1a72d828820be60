#include "protocol/refusal_code.h"

namespace tavro::protocol {

// One word per code, written once here: a switch without a default, so a code added to the enum
// without its word does not build (-Wswitch). The words are the wire's and never change.
std::string_view refusal_code_name(RefusalCode c) {
  switch (c) {
    case RefusalCode::Unknown:
      return "unknown";
    case RefusalCode::BadMessage:
      return "bad_message";
    case RefusalCode::TooLarge:
      return "too_large";
    case RefusalCode::UnknownKind:
      return "unknown_kind";
    case RefusalCode::NoHello:
      return "no_hello";
    case RefusalCode::AlreadyIdentified:
      return "already_identified";
    case RefusalCode::NoSuchRoom:
      return "no_such_room";
    case RefusalCode::BadCode:
      return "bad_code";
    case RefusalCode::RoomFull:
      return "room_full";
    case RefusalCode::InRoom:
      return "in_room";
    case RefusalCode::NotInRoom:
      return "not_in_room";
    case RefusalCode::NotOwner:
      return "not_owner";
    case RefusalCode::NeedTwo:
      return "need_two";
    case RefusalCode::BadName:
      return "bad_name";
    case RefusalCode::BadRoute:
      return "bad_route";
    case RefusalCode::BadResult:
      return "bad_result";
    case RefusalCode::NotPilot:
      return "not_pilot";
    case RefusalCode::NoRace:
      return "no_race";
    case RefusalCode::ReportsTooFast:
      return "reports_too_fast";
    case RefusalCode::StoreFailed:
      return "store_failed";
    case RefusalCode::ResultMismatch:
      return "result_mismatch";
    case RefusalCode::BadRecord:
      return "bad_record";
    case RefusalCode::WrongSeed:
      return "wrong_seed";
    case RefusalCode::BadRun:
      return "bad_run";
    case RefusalCode::RunGone:
      return "run_gone";
    case RefusalCode::WatchesTooFast:
      return "watches_too_fast";
    case RefusalCode::ServerFull:
      return "server_full";
    case RefusalCode::TooManyRooms:
      return "too_many_rooms";
    case RefusalCode::Unavailable:
      return "unavailable";
  }
  return {};
}

RefusalCode refusal_code_from(std::string_view s) {
  // The codes run from 0 without gaps; the first value past them has no word.
  for (int i = 0;; ++i) {
    const auto code = static_cast<RefusalCode>(i);
    const std::string_view word = refusal_code_name(code);
    if (word.empty()) return RefusalCode::Unknown;
    if (word == s) return code;
  }
}

}  // namespace tavro::protocol
