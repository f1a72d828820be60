#pragma once
// The lobby's records in the room store: what a player served here and a room held here become
// when they are written (`put`), and what a record read back becomes (`player_from`,
// `take_settings`). Every write and read of the lobby's own records passes here, so the store's
// shape is known in one place; without a store (the default) writes go nowhere and reads find
// nothing.
//
// A player's record holds its room, a partner's news it missed and the seeds it holds with the
// life each has left; never its connection, and of its token only the hash.

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "lobby_state.h"
#include "room_store.h"

namespace relay {

class StoredRecords {
 public:
  explicit StoredRecords(const LobbyContext& ctx) : _ctx(ctx) {}

  void set_store(RoomStore* store) { _store = store; }
  bool kept() const { return _store != nullptr; }
  // A store shared with other instances (`--redis`), where this instance has a name.
  bool shared() const { return _store && !_store->instance().empty(); }
  // The store itself, for the link between instances; null when there is none.
  RoomStore* store() const { return _store; }

  void put(const Player& p);
  // The room as its next version, `r.version`, made from the one before (see `RoomStore`).
  StoreWrite put(const Room& r);
  void drop(const Player& p);
  StoreWrite drop_room(const std::string& code, std::uint64_t version);

  // What the store holds, for a store of this relay alone.
  StoredLobby load_all();
  std::optional<StoredPlayer> player_by_token(const std::string& hash);
  std::optional<StoredPlayer> player(PlayerId id);
  std::optional<StoredRoom> room(const std::string& code);
  // Whether `code` is free among the instances (always, with a store of one relay or none).
  StoreWrite claim_code(const std::string& code);
  // The first record of a new player: `Conflict` when the store holds another player of its id.
  StoreWrite claim(const Player& p);
  // Whether the store answered its last request (always, without a shared one).
  bool reachable() const { return !_store || _store->reachable(); }
  // How many times the store may have lost what this instance wrote (see `RoomStore`).
  std::uint64_t generation() const { return _store ? _store->generation() : 0; }
  // The room written back after such a loss, where the store holds no version of it.
  StoreWrite restore(const Room& r);
  // Keeps the records of the players connected here, and of their rooms, from expiring; at most
  // once a quarter of the grace.
  void keep_fresh(Clock::time_point now, const std::unordered_map<PlayerId, Player>& players);

  // A player read back: offline from now (its grace runs from here), its allowances whole.
  Player player_from(const StoredPlayer& record) const;
  // A record's owner, route, race and version (not its members) into the room.
  static void take_settings(Room& room, const StoredRoom& record);

 private:
  StoredPlayer _record_of(const Player& p) const;
  static StoredRoom _record_of(const Room& r);

  const LobbyContext& _ctx;
  RoomStore* _store = nullptr;
  Clock::time_point _refreshed_at{};
};

}  // namespace relay
