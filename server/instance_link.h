#pragma once
// The wire between relay instances that share a room store, carried by the store's own messages
// (in order, one channel per instance). Three kinds travel on it:
//
//   s CODE          the room changed: read it again from the store
//   k ID            another instance took your player over: let it go
//   d ID\nFRAME     race traffic for your player: hand it to its connection
//
// Whoever changes a room tells the instances of its other members (`room_changed`); `read` turns
// what arrives into one of the records below, and the lobby hands each to the part whose job it
// is. With a store of one relay, or none, the link is quiet.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "lobby_state.h"
#include "players.h"
#include "stored_records.h"

namespace relay {

struct RoomChanged {
  std::string code;
};
struct TakenOver {
  PlayerId id = 0;
};
struct FrameFor {
  PlayerId id = 0;
  std::string_view frame;  // within the message it was read from
};
using InstanceMessage = std::variant<RoomChanged, TakenOver, FrameFor>;

class InstanceLink {
 public:
  InstanceLink(StoredRecords& records, Players& players) : _records(records), _players(players) {}

  // This instance's name among those sharing the store.
  const std::string& instance() const;
  // Whether `instance` still says it is running.
  bool alive(const std::string& instance);

  // Tells the instances serving the room's remote members that it changed.
  void room_changed(const Room& room);
  // Tells `instance` that player `id`, which it served, is served here now.
  void take_over(const std::string& instance, PlayerId id);
  // Race traffic for player `id`, served by `instance`.
  void forward(const std::string& instance, PlayerId id, const std::string& frame);

  // A message another instance sent; none when it is of no kind above.
  std::optional<InstanceMessage> read(std::string_view message) const;

 private:
  StoredRecords& _records;
  Players& _players;
};

}  // namespace relay
