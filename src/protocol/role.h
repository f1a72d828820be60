#pragma once
// Who does what in a race of two: the pilot steers (and, online, its device runs the race), the
// deliverer throws. One enum for the whole game, the wire's records, the race's seats and the
// screens alike; its spelling on the wire ("pilot", "deliverer") is the one table in
// messages.cpp, beside the other spellings of the protocol.

#include <optional>
#include <string_view>

namespace tavro::protocol {

enum class Role { Pilot, Deliverer };
std::string_view role_name(Role r);
std::optional<Role> role_from(std::string_view s);
Role other(Role r);

}  // namespace tavro::protocol
