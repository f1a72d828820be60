#pragma once
// Where the lobby keeps its rooms outside the process, so that a relay restarted on the same
// store (or another instance sharing it) takes its players back. It holds what a room is made of
// (members, roles, owner, route, a started race's seed, route and team) and who its players are,
// never a connection: a player read back is offline until it says hello again. Tokens are kept
// only as their SHA-256, so a copy of the store lets no one take a player's place.
//
// The lobby writes every change as it makes it; a store may queue the writes, but keeps their
// order. Reads are made when a player or a room is not in memory (the instance that held it
// stopped, or it sits on another instance).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/messages.h"

namespace relay {

using PlayerId = tavro::protocol::PlayerId;

struct StoredMember {
  PlayerId id = 0;
  tavro::protocol::Role role = tavro::protocol::Role::Pilot;
};

struct StoredRoom {
  std::string code;
  PlayerId owner = 0;
  int route = 0;
  std::vector<StoredMember> members;
  bool racing = false;
  int race_route = 0;
  PlayerId race_pilot = 0;
  PlayerId race_deliverer = 0;
  int race_seed = 0;
  // How many changes the room has had: a shared store takes a change made from the version it
  // holds, and no other (two instances changing one room at once: the second reads it again).
  std::uint64_t version = 0;
};

struct StoredPlayer {
  PlayerId id = 0;
  std::string name;
  std::string token_hash;
  std::string room;  // empty when in none
  bool missed_partner_left = false;
  // The instance that serves (or last served) it, and whether it is connected there (shared
  // stores only).
  std::string instance;
  bool online = false;
  // Seeds handed out for local races and not yet reported: each with the seconds of its life
  // left when the record was written, so a report kept by the client through a restart counts.
  std::vector<std::pair<int, int>> seeds;
};

// Everything a store held when it was opened: a restarted relay takes all of it back at once.
struct StoredLobby {
  std::vector<StoredPlayer> players;
  std::vector<StoredRoom> rooms;
};

// The SHA-256 of a token, as 64 lower-case hexadecimal digits.
std::string token_hash(const std::string& token);

// The records as the stores keep them (one JSON object each); a text that is not exactly one
// record is none.
std::string encode_room(const StoredRoom& r);
std::string encode_player(const StoredPlayer& p);
std::optional<StoredRoom> decode_room(const std::string& text);
std::optional<StoredPlayer> decode_player(const std::string& text);

// How a write that must not cross another instance's went: written, refused because the store
// holds something else (another instance got there first), or not made at all.
enum class StoreWrite { Done, Conflict, Unreachable };

class RoomStore {
 public:
  virtual ~RoomStore() = default;
  virtual void put_player(const StoredPlayer& p) = 0;
  virtual void drop_player(const StoredPlayer& p) = 0;
  // The room as its version `r.version`, made from `r.version - 1`; a shared store refuses it
  // (`Conflict`) when it holds another version, and takes it when it holds none (a store that
  // lost its data is given back the rooms the instances still hold).
  virtual StoreWrite put_room(const StoredRoom& r) = 0;
  // The room closed, from its `version`, on the same terms.
  virtual StoreWrite drop_room(const std::string& code, std::uint64_t version) = 0;
  // What the store holds, for a store that this relay alone uses; empty for a shared one, whose
  // records are read one by one as players come back.
  virtual StoredLobby load_all() { return {}; }
  // One record, for a shared store; none by default.
  virtual std::optional<StoredPlayer> player_by_token(const std::string& /*hash*/) {
    return std::nullopt;
  }
  virtual std::optional<StoredPlayer> player(PlayerId /*id*/) { return std::nullopt; }
  virtual std::optional<StoredRoom> room(const std::string& /*code*/) { return std::nullopt; }
  // Claims a room code no other instance uses (`Conflict`: one does), to be written as the room's
  // version 1; a store of one relay has no others to ask.
  virtual StoreWrite claim_code(const std::string& /*code*/) { return StoreWrite::Done; }
  // Writes the record of a new player, whose id the lobby drew: `Conflict` when the store holds
  // a player of that id already (served by another instance), and nothing is written then. A
  // store of one relay has no other instance's players: the lobby's own check is enough.
  virtual StoreWrite claim_player(const StoredPlayer& p) {
    put_player(p);
    return StoreWrite::Done;
  }
  // Whether the store answered its last request (always, for a store of one relay): what it
  // cannot answer is refused rather than guessed.
  virtual bool reachable() const { return true; }
  // Counts the times the store may have lost what this instance wrote (it was out of reach, or
  // another server took its place); each time, the lobby writes back what it holds.
  virtual std::uint64_t generation() const { return 0; }
  // A room written back after such a loss: only where the store holds no version of it
  // (`Conflict`: it does, and that version is the one that counts).
  virtual StoreWrite restore_room(const StoredRoom& r) { return put_room(r); }

  // ---- for a store shared by several relay instances ----
  // This instance's name among them; empty for a store of one relay, where the rest is unused.
  virtual const std::string& instance() const {
    static const std::string none;
    return none;
  }
  // Sends `message` to that instance's `Lobby::on_instance_message`; messages keep their order.
  virtual void publish(const std::string& /*instance*/, std::string /*message*/) {}
  // Whether that instance is still running.
  virtual bool alive(const std::string& /*instance*/) { return true; }
  // Keeps the records of players connected here, and of their rooms, from expiring.
  virtual void refresh(const std::vector<StoredPlayer>& /*players*/,
                       const std::vector<std::string>& /*rooms*/) {}
};

// The rooms in the relay's SQLite file, beside the ranking. Writes go to a thread of their own
// and are committed in groups (WAL journal, normal synchronisation: a write survives the
// process being killed, as a restart needs, though not the machine losing power).
class SqliteRoomStore : public RoomStore {
 public:
  // Opens (and on first start creates) the tables; nullptr with `error` set when it cannot.
  static std::unique_ptr<SqliteRoomStore> open(const std::string& path, std::string& error);
  ~SqliteRoomStore() override;

  void put_player(const StoredPlayer& p) override;
  void drop_player(const StoredPlayer& p) override;
  StoreWrite put_room(const StoredRoom& r) override;
  StoreWrite drop_room(const std::string& code, std::uint64_t version) override;
  StoredLobby load_all() override;
  // Waits until every write queued so far is committed (tests, and the store's end).
  void flush();

 private:
  struct Impl;
  explicit SqliteRoomStore(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> _impl;
};

}  // namespace relay
