#pragma once
// The game's one connection to the relay server, for the whole run. The shell asks it to connect
// once; from then on it keeps a WebSocket open by itself, re-opening it a second after it drops
// (four seconds when an attempt cannot even start). It gives up on an attempt that hangs for
// twelve seconds, and on an open connection that has heard nothing for 6 s: only a dead network
// path is that quiet. Every (re)connection begins with "hello" carrying the last token, so the
// server gives a returning player its place back. It pings every 2 s and keeps the round trip in
// `ping_ms`.
//
// It is driven from the frame: `update(dt)` polls the socket without blocking, decodes each
// received frame once, strictly, into a typed record (src/protocol), applies it to its own state
// (identity, room, ping) and then passes it on through `message`, in arrival order; of a run of
// rooms, rankings or refusals within one update only the newest is passed on, and an update
// handles at most BYTES_PER_UPDATE and FRAMES_PER_UPDATE. A frame that
// does not decode (not a JSON object, an unknown kind, a field missing or out of range) is
// dropped here, so nothing past Net reads a frame: only the race payload of "r" goes on as its
// JSON text, to be decoded, just as strictly, by the race's own codec. Connection changes come
// through `status_changed`. Nothing throws: a send while not connected is dropped, and a failure
// only shows as the state going offline before the next attempt.
//
// Requests go out through typed calls (`create_room()`, `join_room(code)`...), each one record of
// the catalogue; the socket and everything under it (Asio, Beast, OpenSSL) stay in net.cpp.
//
// The server URL and the player's name are read when they are needed (each connection, each
// hello), so a changed setting applies on the next connection. wss:// verifies the server's
// certificate and name against the system's trusted roots, plus an extra CA file when one is set
// (TAVRO_CA_FILE), for self-hosted servers and tests.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/signal.h"
#include "protocol/limits.h"
#include "protocol/messages.h"
#include "services/noise_rng.h"

namespace tavro {

class Settings;

// Where the connection stands. "Online" means open and greeted: requests can go out.
enum class NetState { Offline, Connecting, Online };
// "offline", "connecting", "online": for logs and the autoplay report.
std::string_view net_state_name(NetState s);

struct NetConfig {
  std::function<std::string()> server_url;
  std::function<std::string()> player_name;
  // An extra trusted CA (PEM); empty for the system's roots only.
  std::string ca_file;
  // An open connection that hears nothing (not even a WebSocket pong) for this long is dropped
  // and re-opened. The server answers our ping every 2 s, so only a dead path stays this quiet;
  // a player in a race should hear of it within seconds.
  std::chrono::milliseconds silence_limit{6000};
  // Where the reports the relay has not acknowledged are kept between runs: `load_reports` is
  // read once, when the connection is first wanted, and `keep_reports` is given the whole set
  // whenever it changes. Either unset: they live in memory only.
  std::function<std::vector<std::string>()> load_reports;
  std::function<void(const std::vector<std::string>&)> keep_reports;
  // The ca_file from the environment variable TAVRO_CA_FILE, when it is set.
  static std::string ca_file_from_env();
  // The game's configuration: `settings.server_url` and `settings.player_name`, read live from
  // the store (which must outlive the Net), unacknowledged reports kept in its file, and the CA
  // file from the environment.
  static NetConfig from(Settings& settings);
};

class Net {
 public:
  static constexpr double RETRY_AFTER_DROP = 1.0;
  static constexpr double RETRY_AFTER_FAILED_START = 4.0;
  static constexpr double GIVE_UP_AT = -8.0;  // 4 s + 8 s: an attempt hangs at most 12 s
  static constexpr double PING_EVERY = 2.0;
  // What one update handles at most: past either, the rest waits for the next frame (and the
  // socket stops reading while it waits), so a sender cannot starve drawing.
  static constexpr std::size_t BYTES_PER_UPDATE = 256 * 1024;
  static constexpr int FRAMES_PER_UPDATE = 200;

  explicit Net(NetConfig config);
  // The game's Net: reads the server address and the player's name from `settings`.
  explicit Net(Settings& settings) : Net(NetConfig::from(settings)) {}
  ~Net();
  Net(const Net&) = delete;
  Net& operator=(const Net&) = delete;

  NetState state() const { return _state; }
  // The connection is open: a request sent now goes out.
  bool online() const { return _state == NetState::Online; }
  protocol::PlayerId my_id() const { return _my_id; }
  const std::string& token() const { return _token; }
  int ping_ms() const { return _ping_ms; }
  // A seed the relay handed out for a local race to be ranked, taken once (a fresh one is asked
  // for at once); none when offline or when the one held has grown too old to be accepted. Net
  // asks for one as soon as it is connected, so starting a race never waits.
  std::optional<int> take_seed();
  // Whether a seed is held (its age aside).
  bool has_seed() const { return _seed.has_value(); }
  // Asks now for a fresh seed unless the one held will still be good for a whole race: called
  // where a race is about to be chosen (the route screen), so the one taken is never stale.
  void seed_ahead();
  // The room this client is in; empty when in none.
  const protocol::RoomState& room() const { return _room; }

  // Every decoded message, after Net has applied it to its own state.
  eng::Signal<const protocol::ServerMessage&> message;
  // The new state, whenever it changes.
  eng::Signal<NetState> status_changed;

  // The first call marks the connection as wanted and opens it; later calls do nothing.
  void connect_server();
  // Drops the current socket and opens a new one at once.
  void reconnect_now();
  // One message as one text frame; dropped silently when not online or the buffer is full.
  void send(const protocol::ClientMessage& m);

  // The requests of the catalogue, one call each.
  void create_room();
  void join_room(const std::string& code);
  void rename(const std::string& name);
  void swap_roles();
  void choose_route(int route);
  void start_race();
  void ask_ranking();
  // The record of the ranked run with this row id, to watch it ("run", or an "err").
  void ask_run(int id);
  // Race traffic for the other member of the room: the payload's JSON text.
  void relay(std::string payload);
  // The pilot's report of an online race: its score, stars and whole result record (JSON text),
  // the seed of the room's "start" and the race's record as text (the relay replays it).
  void report_end(int score, int stars, std::string result, int seed, const std::string& record);
  // A local or solo race for the ranking, with its seed and record. Returns the report's id, which
  // the relay's "ack" names (with the row the run became).
  std::string report_score(int route, int score, int stars, const std::string& team,
                           protocol::ReportMode mode, int seed, const std::string& record);
  // Reports carry an id of their own and are kept until the server acknowledges that id; each
  // (re)connection sends again those still kept, once the server knows who we are. The server
  // ranks an id once, so a report whose answer was lost on a dying link is never ranked twice.
  //
  // They are also kept on disk (NetConfig's `keep_reports`), each with the token of the player
  // it was made by: only that player's seed or room ranks it. A run that finds reports kept by
  // the one before says hello with their token, sends them, and leaves the room that player was
  // in (the race it was in is over). A report is forgotten once acknowledged, when the relay
  // answers the hello with another identity (it no longer knows the player), or after
  // KEPT_FOR_S, past which no relay takes it.
  //
  // A refusal that names a kept report settles it too: refused for good, the report is
  // forgotten and the refusal passed on; refused for a while (too many at once), it stays, goes
  // out again when the relay said it may, and only the first such refusal is passed on.
  static constexpr long long KEPT_FOR_S = protocol::SEED_LIFE_S;
  std::size_t unacknowledged_reports() const { return _reports.size(); }
  // Tells the server, then forgets the room at once. The token goes too, unless reports made
  // under it still wait for their answer: then the player stays, and a "leave" that found the
  // link down (or got no answer) is said again on the next connection.
  void leave_room();

  bool in_room() const { return !_room.empty(); }
  // The member of the room that is this client, or null.
  const protocol::RoomPlayer* me() const { return _room.member(_my_id); }
  // The first member that is not this client, or null.
  const protocol::RoomPlayer* partner() const { return _room.other_than(_my_id); }
  bool is_owner() const { return in_room() && _room.owner == _my_id; }

  // Once per frame: polls the socket, handles what arrived, paces pings and reconnection.
  void update(double dt);

 private:
  friend class NetProbe;  // tests hand it frames as if they had arrived
  struct Link;            // the socket, its io_context and the TLS context
  void _open();
  void _set_state(NetState s);
  void _handle(const std::string& frame);
  void _flush_latest();
  void _report(protocol::ClientMessage m);
  void _load_kept();
  void _keep();
  void _greeted(const std::string& token);
  void _ask_seed();
  // Applies the refusal of a kept report; whether the player is to hear of it.
  bool _refused(const protocol::Refusal& no);
  void _resend_due(double dt);
  // Whether `m` is a join to be made from another connection, the one its room's code leads to
  // (which it then opens).
  bool _join_elsewhere(const protocol::ClientMessage& m);
  // An id no other report of any device is likely to have: 64 random bits, in hex.
  std::string _new_report_id();

  NetConfig _config;
  std::unique_ptr<Link> _link;

  NetState _state = NetState::Offline;
  protocol::PlayerId _my_id = 0;
  std::string _token;
  int _ping_ms = 0;
  std::optional<int> _seed;
  long long _seed_at = 0;     // now_ms() when it came
  bool _asking_seed = false;  // a seed was asked for on this connection and has not come
  protocol::RoomState _room;
  // Of the kinds where only the newest counts (a room, a ranking, a refusal), the newest that
  // arrived in this update and is not passed on yet: a burst of them costs one rebuild.
  std::optional<protocol::ServerMessage> _latest_room;
  std::optional<protocol::ServerMessage> _latest_rank;
  std::optional<protocol::ServerMessage> _latest_refusal;
  bool _want = false;
  double _retry = 0;
  double _ping_t = 0;
  struct Kept {
    protocol::ClientMessage message;
    std::string token;  // of the player that made it
    long long at = 0;   // seconds since the epoch
    // Of this connection only: when a passing refusal asked for it, the time left before the
    // report goes out again (0: not asked), and whether the player has heard that refusal.
    double resend_in = 0;
    bool told = false;
  };
  std::vector<Kept> _reports;  // sent, not yet acknowledged
  bool _loaded = false;        // the reports of earlier runs have been read
  // A "leave" not yet answered: sent again on the next connection of the same player, and the
  // room it still hears of in the meantime is not this client's any more.
  bool _leaving = false;
  // Behind a front that routes by room code (the relay said "by_room"): the code this client's
  // address carries, and whether the room it is now in asks for a new connection with its own.
  bool _by_room = false;
  std::string _routed;
  bool _reroute = false;
  std::string _join_after_hello;  // a join that waits for the connection with its room's code
  // Draws the reports' ids; seeded from the system's entropy and the clock when made.
  NoiseRng _ids;
};

}  // namespace tavro
