/*
 * Spells roles and report modes as the words used on the wire, reads them back, and answers
 * questions about a room's members and a message's kind. One table per enum serves both
 * directions, so a word written reads back as the same value. The member lookups scan the player
 * list and return pointers into it, valid only until that list changes.
 */
#include "protocol/messages.h"

#include <utility>

namespace tavro::protocol {

namespace {

constexpr std::pair<Role, std::string_view> ROLES[] = {
    {Role::Pilot, "pilot"},
    {Role::Deliverer, "deliverer"},
};

constexpr std::pair<ReportMode, std::string_view> REPORT_MODES[] = {
    {ReportMode::Local, "local"},
    {ReportMode::SoloPilot, "solo_pilot"},
    {ReportMode::SoloDeliver, "solo_deliver"},
    {ReportMode::Online, "online"},
};

// A value without a row in the table gives an empty view.
template <class E, std::size_t N>
std::string_view spell(const std::pair<E, std::string_view> (&table)[N], E e) {
  for (const auto& [v, s] : table)
    if (v == e) return s;
  return {};
}

// The match is exact, case included: "pilot" is found, "Pilot" gives nullopt.
template <class E, std::size_t N>
std::optional<E> read(const std::pair<E, std::string_view> (&table)[N], std::string_view s) {
  for (const auto& [v, name] : table)
    if (name == s) return v;
  return std::nullopt;
}

}  // namespace

std::string_view role_name(Role r) {
  return spell(ROLES, r);
}
std::optional<Role> role_from(std::string_view s) {
  return read(ROLES, s);
}
Role other(Role r) {
  return r == Role::Pilot ? Role::Deliverer : Role::Pilot;
}

std::string_view report_mode_name(ReportMode m) {
  return spell(REPORT_MODES, m);
}
std::optional<ReportMode> report_mode_from(std::string_view s) {
  return read(REPORT_MODES, s);
}

const RoomPlayer* RoomState::member(PlayerId id) const {
  for (const RoomPlayer& p : players)
    if (p.id == id) return &p;
  return nullptr;
}

// For an id that is not in the room this gives the first player, not null.
const RoomPlayer* RoomState::other_than(PlayerId id) const {
  for (const RoomPlayer& p : players)
    if (p.id != id) return &p;
  return nullptr;
}

// The scan runs to the end, so if two players hold the role, the later one is returned.
const RoomPlayer* RoomState::in_role(Role role) const {
  const RoomPlayer* found = nullptr;
  for (const RoomPlayer& p : players)
    if (p.role == role) found = &p;
  return found;
}

bool RoomState::ready() const {
  // Checked before the loop, which would otherwise pass an empty room as all online.
  if (players.size() != static_cast<std::size_t>(ROOM_SIZE)) return false;
  for (const RoomPlayer& p : players)
    if (!p.online) return false;
  return true;
}

std::string_view kind_of(const ClientMessage& m) {
  return std::visit([](const auto& r) { return r.kind; }, m);
}

std::string_view kind_of(const ServerMessage& m) {
  return std::visit([](const auto& r) { return r.kind; }, m);
}

}  // namespace tavro::protocol
