#include "services/net.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <random>
#include <utility>

#include "protocol/codec.h"
#include "protocol/names.h"
#include "rules/json/bounded_json.h"
#include "services/net_socket.h"
#include "services/settings.h"
#include "services/ws_url.h"

namespace tavro {

namespace proto = protocol;

namespace {

// The program's clock for pings: milliseconds since start-up.
const auto PROGRAM_START = std::chrono::steady_clock::now();

long long now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               PROGRAM_START)
      .count();
}

}  // namespace

std::string_view net_state_name(NetState s) {
  switch (s) {
    case NetState::Offline:
      return "offline";
    case NetState::Connecting:
      return "connecting";
    case NetState::Online:
      return "online";
  }
  return "";
}

struct Net::Link {
  std::unique_ptr<NetLink> link;  // made with the first connection
  std::shared_ptr<NetSocket> socket;

  bool open() const { return socket && socket->ready() == NetSocket::Ready::Open; }
};

std::string NetConfig::ca_file_from_env() {
  const char* v = std::getenv("TAVRO_CA_FILE");
  return v ? std::string(v) : std::string();
}

NetConfig NetConfig::from(Settings& settings) {
  NetConfig c;
  c.server_url = [&settings] { return settings.server_url; };
  c.player_name = [&settings] { return settings.player_name; };
  c.load_reports = [&settings] { return settings.kept_reports; };
  c.keep_reports = [&settings](const std::vector<std::string>& reports) {
    settings.kept_reports = reports;
    settings.save();
  };
  c.load_token = [&settings] { return settings.player_token; };
  c.keep_token = [&settings](const std::string& token) {
    settings.player_token = token;
    settings.save();
  };
  c.ca_file = ca_file_from_env();
  return c;
}

Net::Net(NetConfig config)
    : _config(std::move(config)),
      _link(std::make_unique<Link>()),
      _ids(
          std::random_device{}() ^
          static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())) {
}

Net::~Net() {
  if (_link->socket) _link->socket->close();
  _link->socket.reset();
}

void Net::_set_state(NetState s) {
  if (_state == s) return;
  _state = s;
  status_changed.emit(_state);
}

void Net::connect_server() {
  if (_want) return;
  _want = true;
  _open();
}

void Net::reconnect_now() {
  _want = true;
  _open();
}

void Net::_open() {
  _load_kept();
  Link& l = *_link;
  if (l.socket) l.socket->close();
  l.socket.reset();
  std::string url_text = _config.server_url ? _config.server_url() : std::string();
  // Both members of a room come in with its code, so the front brings them to the one instance
  // that serves it and their race traffic never crosses between instances.
  if (!_routed.empty())
    url_text += (url_text.find('?') == std::string::npos ? "?room=" : "&room=") + _routed;
  auto url = WsUrl::parse(url_text);
  if (url) {
    if (!l.link) l.link = NetLink::make(_config.ca_file);
    l.socket = l.link->open(*url, _config.silence_limit);
  }
  _set_state(l.socket ? NetState::Connecting : NetState::Offline);
  _retry = RETRY_AFTER_FAILED_START;
}

void Net::send(const proto::ClientMessage& m) {
  if (!_link->open() || _join_elsewhere(m)) return;
  _link->socket->send(proto::encode(m));
}

void Net::create_room() {
  send(proto::CreateRoom{});
}
void Net::join_room(const std::string& code) {
  send(proto::JoinRoom{code});
}

bool Net::_join_elsewhere(const proto::ClientMessage& m) {
  // Behind a front that routes by room code, the join is made on the instance serving the room:
  // from a connection that carries the code, once it has said hello there. Joining first and
  // moving after would leave the room's news (a start, say) to the connection being left.
  const auto* join = std::get_if<proto::JoinRoom>(&m);
  const auto routed = join ? proto::room_code(join->code) : std::nullopt;
  if (!_by_room || !routed || *routed == _routed) return false;
  _routed = *routed;
  _join_after_hello = *routed;
  _reroute = true;
  return true;
}
void Net::rename(const std::string& name) {
  send(proto::Rename{name});
}
void Net::swap_roles() {
  send(proto::SwapRoles{});
}
void Net::choose_route(int route) {
  send(proto::ChooseRoute{route});
}
void Net::start_race() {
  send(proto::StartRace{});
}
void Net::ask_ranking() {
  send(proto::AskRanking{});
}
std::string Net::_new_report_id() {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(_ids.next()));
  return buf;
}

void Net::ask_run(int id) {
  send(proto::AskRun{id});
}
void Net::relay(std::string payload) {
  send(proto::Relay{std::move(payload)});
}
namespace {

const std::string& report_id(const proto::ClientMessage& m) {
  static const std::string none;
  if (auto* e = std::get_if<proto::ReportEnd>(&m)) return e->id;
  if (auto* s = std::get_if<proto::ReportScore>(&m)) return s->id;
  return none;
}

long long epoch_s() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Too old for any relay to rank, or from a clock that has since been set far back.
bool outlived(long long at, long long now) {
  return now - at > Net::KEPT_FOR_S || at - now > Net::KEPT_FOR_S;
}

}  // namespace

void Net::_report(proto::ClientMessage m) {
  _reports.push_back({m, _token, epoch_s()});
  if (_reports.size() > Settings::MAX_KEPT_REPORTS) _reports.erase(_reports.begin());
  // Written before it goes out: the app may be closed (or crash) before any answer.
  _keep();
  send(m);
}

void Net::_keep() {
  if (!_config.keep_reports) return;
  std::vector<std::string> out;
  for (const Kept& k : _reports) {
    const nlohmann::json entry = {{"tok", k.token}, {"at", k.at}, {"m", proto::encode(k.message)}};
    out.push_back(entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  _config.keep_reports(out);
}

void Net::_load_kept() {
  if (_loaded) return;
  _loaded = true;
  // The player of the run before, unless a token is already there; as strictly as the rest.
  if (_token.empty() && _config.load_token) {
    const std::string kept = _config.load_token();
    if (kept.size() <= proto::TOKEN_LEN) _token = kept;
  }
  if (!_config.load_reports) return;
  const long long now = epoch_s();
  const std::vector<std::string> texts = _config.load_reports();
  // The file is the player's to edit: each entry is checked as strictly as a message.
  for (const std::string& text : texts) {
    const auto j = parse_json(text, {.max_depth = 2, .max_values = 16});
    if (!j.is_object() || !j.contains("tok") || !j["tok"].is_string() || !j.contains("at") ||
        !j["at"].is_number_integer() || !j.contains("m") || !j["m"].is_string())
      continue;
    const std::string token = j["tok"].get<std::string>();
    const long long at = j["at"].get<long long>();
    if (token.size() > proto::TOKEN_LEN || outlived(at, now)) continue;
    proto::ClientFrame in = proto::decode_client(j["m"].get<std::string>());
    if (!in.ok() || report_id(in.message).empty()) continue;
    if (std::any_of(_reports.begin(), _reports.end(),
                    [&](const Kept& k) { return report_id(k.message) == report_id(in.message); }))
      continue;
    _reports.push_back({std::move(in.message), token, at, 0, false, true});
  }
  if (_reports.size() != texts.size()) _keep();
  if (_reports.empty()) return;
  // The player they were made by comes back, out of the room its closed run was in.
  if (_token.empty()) _token = _reports.back().token;
  _leaving = true;
}

void Net::_greeted(const std::string& token) {
  // A relay that gives us another identity has forgotten the player these were made by: its
  // seeds and its room are gone, and nothing of theirs can be ranked any more.
  const long long now = epoch_s();
  const std::size_t before = _reports.size();
  std::erase_if(_reports, [&](const Kept& k) {
    return (!k.token.empty() && k.token != token) || outlived(k.at, now);
  });
  if (_reports.size() != before) _keep();
  if (_leaving && token != _token) _leaving = false;
  _place_lost = !_token.empty() && token != _token && !_room.empty();
  _set_token(token);
  for (Kept& k : _reports) {
    k.resend_in = 0;
    send(k.message);
  }
  // After the reports: an online race's "end" is ranked only while its player is in the room,
  // and its partner hears how it ended only from there.
  if (_leaving && _kept_end_payload) {
    for (const Kept& k : _reports) {
      const auto* end = std::get_if<proto::ReportEnd>(&k.message);
      if (!end || !k.earlier) continue;
      if (std::string payload = _kept_end_payload(*end); !payload.empty())
        send(proto::Relay{std::move(payload)});
    }
  }
  _leave_when_settled();
}

void Net::_leave_when_settled() {
  // With such an end in the room, only once it is settled: the partner's device hears how the
  // race ended before it hears that this player left.
  const bool waiting = std::any_of(_reports.begin(), _reports.end(), [](const Kept& k) {
    return k.earlier && std::holds_alternative<proto::ReportEnd>(k.message);
  });
  if (_leaving && !(waiting && _kept_end_payload)) send(proto::Leave{});
}

void Net::report_end(int score, int stars, std::string result, proto::Seed seed,
                     const std::string& record) {
  _report(proto::ReportEnd{score, stars, std::move(result), seed, record, _new_report_id()});
}
std::string Net::report_score(int route, int score, int stars, const std::string& team,
                              proto::ReportMode mode, proto::Seed seed, const std::string& record) {
  std::string id = _new_report_id();
  _report(proto::ReportScore{route, score, stars, team, mode, seed, record, id});
  return id;
}

void Net::leave_room() {
  send(proto::Leave{});
  _room = {};
  _leaving = true;
  if (_reports.empty()) _set_token("");
}

void Net::_set_token(const std::string& token) {
  if (token == _token) return;
  _token = token;
  if (_config.keep_token) _config.keep_token(_token);
}

void Net::update(double dt) {
  if (!_want) return;
  Link& l = *_link;
  if (l.link) {
    try {
      l.link->poll();
    } catch (const std::exception&) {
      // A handler never throws by design; should a library do so, the socket is given up.
      if (l.socket) l.socket->close();
    }
  }
  const auto ready = l.socket ? l.socket->ready() : NetSocket::Ready::Closed;
  switch (ready) {
    case NetSocket::Ready::Open: {
      if (_state != NetState::Online) {
        _set_state(NetState::Online);
        send(proto::Hello{_config.player_name ? _config.player_name() : std::string(), _token});
        _asking_seed = true;  // asked once the hello is answered
      }
      // A subscriber may reconnect or leave while we walk the frames: stay on this socket.
      auto sock = l.socket;
      std::size_t bytes = 0;
      for (int n = 0; sock == l.socket && n < FRAMES_PER_UPDATE && bytes < BYTES_PER_UPDATE; ++n) {
        auto frame = sock->take();
        if (!frame) break;
        bytes += frame->size();
        _handle(*frame);
      }
      if (sock == l.socket) {
        _flush_latest();
        _resend_due(dt);
        if (_seed_again_in > 0 && (_seed_again_in -= dt) <= 0 && !_seed) _ask_seed();
      }
      if (std::exchange(_reroute, false)) {
        // The room is kept under the same token: the instance its code leads to takes it back.
        _open();
        break;
      }
      _ping_t -= dt;
      if (_ping_t <= 0) {
        _ping_t = PING_EVERY;
        send(proto::Ping{static_cast<double>(now_ms())});
      }
      break;
    }
    case NetSocket::Ready::Closed: {
      auto sock = l.socket;
      if (_state != NetState::Offline) {
        _retry = RETRY_AFTER_DROP;
        _set_state(NetState::Offline);
        // A subscriber that reconnected at once has started an attempt with its own pacing.
        if (sock != l.socket) break;
      }
      _retry -= dt;
      if (_retry <= 0) _open();
      break;
    }
    case NetSocket::Ready::Connecting:
      _retry -= dt;
      if (_retry <= GIVE_UP_AT) l.socket->close();
      break;
    case NetSocket::Ready::Closing:
      break;
  }
}

namespace {
// A seed is taken well before the relay forgets it, so that a whole race fits in what is left.
constexpr long long USABLE_MS = (proto::SEED_LIFE_S - 10 * 60) * 1000LL;
}  // namespace

std::optional<proto::Seed> Net::take_seed() {
  std::optional<proto::Seed> s = std::exchange(_seed, std::nullopt);
  if (s && now_ms() - _seed_at > USABLE_MS) s.reset();
  _ask_seed();
  return s;
}

void Net::_ask_seed() {
  // One question at a time: the relay holds only the last few seeds it gave, so a burst of
  // questions would have it forget the one its first answer brings.
  if (_asking_seed || _seed_again_in > 0 || !_link->open()) return;
  _asking_seed = true;
  send(proto::AskSeed{});
}

void Net::seed_ahead() {
  // Half the usable time left is more than any race and the choosing before it.
  if (_seed && now_ms() - _seed_at <= USABLE_MS / 2) return;
  _ask_seed();
}

void Net::_handle(const std::string& frame) {
  const proto::ServerFrame in = proto::decode_server(frame);
  if (!in.ok()) return;
  if (auto* j = std::get_if<proto::Joined>(&in.message)) {
    _my_id = j->id;
    _by_room = j->by_room;
    _greeted(j->token);
    if (!_join_after_hello.empty()) send(proto::JoinRoom{std::exchange(_join_after_hello, {})});
    _asking_seed = false;  // a question of an earlier connection is not answered on this one
    if (!_seed) _ask_seed();
  } else if (auto* a = std::get_if<proto::ReportAck>(&in.message)) {
    const std::size_t before = _reports.size();
    std::erase_if(_reports, [&](const Kept& k) { return report_id(k.message) == a->id; });
    if (_reports.size() != before) {
      _keep();
      _leave_when_settled();
    }
  } else if (auto* sg = std::get_if<proto::SeedGiven>(&in.message)) {
    _seed = sg->seed;
    _seed_at = now_ms();
    _asking_seed = false;
  } else if (auto* r = std::get_if<proto::RoomUpdate>(&in.message)) {
    // The room this client has left, heard of before the answer to its "leave".
    if (_leaving) return;
    _room = r->room;
    _latest_room = in.message;
    if (_by_room && !_room.code.empty() && _room.code != _routed) {
      _routed = _room.code;
      _reroute = true;
    }
    return;
  } else if (std::holds_alternative<proto::Ranking>(in.message)) {
    _latest_rank = in.message;
    return;
  } else if (auto* no = std::get_if<proto::Refusal>(&in.message)) {
    // A seed asked for too soon (the one request that may pass): asked again when it says.
    if (no->id.empty() && no->retry_s > 0) {
      _asking_seed = false;
      _seed_again_in = no->retry_s;
      return;
    }
    if (!no->id.empty() && !_refused(*no)) return;
    _latest_refusal = in.message;
    return;
  } else if (std::holds_alternative<proto::LeftRoom>(in.message)) {
    _room = {};
    _leaving = false;
  } else if (auto* p = std::get_if<proto::Pong>(&in.message)) {
    const long long now = now_ms();
    const double c = std::trunc(p->c);
    _ping_ms = std::fabs(c) < 9e15 ? static_cast<int>(now - static_cast<long long>(c)) : 0;
  }
  // What came before this message is passed on before it, in the order the kinds matter: the
  // room first, as a start or a race payload is read against it.
  _flush_latest();
  message.emit(in.message);
}

bool Net::_refused(const proto::Refusal& no) {
  const auto it = std::find_if(_reports.begin(), _reports.end(),
                               [&](const Kept& k) { return report_id(k.message) == no.id; });
  // Answered before: the player has been told.
  if (it == _reports.end()) return false;
  if (no.for_good()) {
    _reports.erase(it);
    _keep();
    _leave_when_settled();
    return true;
  }
  it->resend_in = no.retry_s;
  return !std::exchange(it->told, true);
}

void Net::_resend_due(double dt) {
  for (Kept& k : _reports) {
    if (k.resend_in <= 0) continue;
    k.resend_in -= dt;
    if (k.resend_in <= 0) send(k.message);
  }
}

void Net::_flush_latest() {
  for (auto* latest : {&_latest_room, &_latest_rank, &_latest_refusal}) {
    if (!*latest) continue;
    const proto::ServerMessage m = std::move(**latest);
    latest->reset();
    message.emit(m);
  }
}

}  // namespace tavro
