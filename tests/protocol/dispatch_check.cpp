// Compiled, never run, by the DispatchCheck tests: a handler with an overload for every kind a
// client may send passes `handles_every_kind`; one that lacks a kind (LEAVE_ONE_OUT), or that takes
// anything (CATCH_ALL), must stop the build at the static_assert below.

#include "protocol/messages.h"

namespace proto = tavro::protocol;

struct Handler {
  void operator()(const proto::Hello&) {}
  void operator()(const proto::Ping&) {}
  void operator()(const proto::Relay&) {}
  void operator()(const proto::Leave&) {}
  void operator()(const proto::CreateRoom&) {}
  void operator()(const proto::JoinRoom&) {}
  void operator()(const proto::Rename&) {}
  void operator()(const proto::SwapRoles&) {}
  void operator()(const proto::ChooseRoute&) {}
  void operator()(const proto::StartRace&) {}
  void operator()(const proto::ReportEnd&) {}
  void operator()(const proto::ReportScore&) {}
  void operator()(const proto::AskRanking&) {}
  void operator()(const proto::AskSeed&) {}
#ifndef LEAVE_ONE_OUT
  void operator()(const proto::AskRun&) {}
#endif
#ifdef CATCH_ALL
  template <class Other>
  void operator()(const Other&) {}
#endif
};

static_assert(proto::handles_every_kind<Handler, proto::ClientMessage>,
              "dispatch check: a kind has no handler of its own");

int main() {
  std::visit(Handler{}, proto::ClientMessage{proto::Ping{}});
}
