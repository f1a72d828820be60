/*
 * Outgoing calls turn an event into a short text message and publish it to one instance's channel;
 * `read` parses the same format back into a typed record. Sending and reading both do nothing
 * unless the records are shared, which also guards the use of the store pointer.
 */
#include "instance_link.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace relay {

const std::string& InstanceLink::instance() const {
  // Static, so the returned reference stays valid when there is no store.
  static const std::string none;
  return _records.store() ? _records.store()->instance() : none;
}

bool InstanceLink::alive(const std::string& instance) {
  return !_records.store() || _records.store()->alive(instance);
}

void InstanceLink::room_changed(const Room& room) {
  if (!_records.shared()) return;
  std::vector<std::string> told;
  for (const Member& m : room.members) {
    const RemoteMember* r = _players.remote(m.id);
    if (!r) continue;
    const std::string& home = r->home;
    // Each instance is told once, however many of the room's members it serves: homes A, B, A give
    // two messages.
    if (home.empty() || home == instance() ||
        std::find(told.begin(), told.end(), home) != told.end())
      continue;
    told.push_back(home);
    _records.store()->publish(home, "s " + room.code);
  }
}

void InstanceLink::take_over(const std::string& instance, PlayerId id) {
  if (_records.shared()) _records.store()->publish(instance, "k " + std::to_string(id));
}

void InstanceLink::forward(const std::string& instance, PlayerId id, const std::string& frame) {
  if (_records.shared())
    _records.store()->publish(instance, "d " + std::to_string(id) + "\n" + frame);
}

std::optional<InstanceMessage> InstanceLink::read(std::string_view message) const {
  // The shortest message is a kind, a space and one more character.
  if (!_records.shared() || message.size() < 3 || message[1] != ' ') return std::nullopt;
  const char kind = message[0];
  std::string_view rest = message.substr(2);
  // Taken before the number is parsed, as a room code need not be one.
  if (kind == 's') return RoomChanged{std::string(rest)};
  const auto line_end = rest.find('\n');
  const std::string_view number = rest.substr(0, line_end);
  PlayerId id = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), id);
  // The whole field must be digits: "12x", an empty field or a value too large for `PlayerId` is
  // rejected.
  if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
  if (kind == 'k') return TakenOver{id};
  if (kind != 'd' || line_end == std::string_view::npos) return std::nullopt;
  // "d 42\nabc" gives id 42 and frame "abc"; later newlines stay in the frame.
  return FrameFor{id, rest.substr(line_end + 1)};
}

}  // namespace relay
