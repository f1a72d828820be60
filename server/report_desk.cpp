#include "report_desk.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "entropy.h"

namespace relay {

namespace proto = tavro::protocol;
using Code = proto::RefusalCode;

namespace {

const int STORE_RETRY_S = 5;  // a ranking that failed a write is given a moment before the next

}  // namespace

ReportDesk::ReportDesk(const LobbyContext& ctx, Players& players, Rooms& rooms, RankStore* store)
    : _ctx(ctx), _players(players), _rooms(rooms), _store(store) {
  _commit = [this](RankReport r, std::function<void(Kept)> done) {
    const auto t0 = Clock::now();
    const Kept k = _store->add(std::vector<RankReport>{std::move(r)})[0];
    if (k == Kept::Ranked && _ctx.metrics) _ctx.metrics->rank_commit(Clock::now() - t0);
    done(k);
  };
}

bool ReportDesk::_take_report(Player& p) {
  if (p.reports.take(_ctx.now(), _ctx.opt.report_every, _ctx.opt.reports_burst)) return true;
  _ctx.refused(Refusal::Reports);
  return false;
}

int ReportDesk::_report_wait(const Player& p) const {
  const double per = std::chrono::duration<double>(_ctx.opt.report_every).count();
  const double wait = std::ceil((1 - p.reports.credit) * per);
  return static_cast<int>(std::clamp(wait, 1.0, static_cast<double>(proto::RETRY_MAX_S)));
}

bool ReportDesk::_ranked_before(ConnId c, const std::string& id) {
  if (id.empty()) return false;
  if (_replaying.count(id)) return true;
  if (!_store || !_store->has_report(id)) return false;
  _players.send(c, proto::ReportAck{id});
  return true;
}

void ReportDesk::_report_error(ConnId c, const std::string& id, Code code, int retry_s) {
  _players.send(c, proto::Refusal{code, id, id.empty() ? 0 : retry_s});
}

void ReportDesk::score(ConnId c, Conn& conn, const proto::ReportScore* m) {
  if (!conn.player) return _players.refuse(c, Code::NoHello);
  if (!m) return _players.refuse(c, Code::BadResult);
  if (_ranked_before(c, m->id)) return;
  Player* player = _players.find(conn.player);
  if (!player) return _players.refuse(c, Code::NoHello);
  Player& p = *player;
  if (!_take_report(p)) return _report_error(c, m->id, Code::ReportsTooFast, _report_wait(p));
  const auto held = std::find_if(p.seeds.begin(), p.seeds.end(),
                                 [seed = m->seed](const auto& s) { return s.first == seed; });
  const auto expires = held == p.seeds.end() ? Clock::time_point{} : held->second;
  if (!_take_seed(p, m->seed)) {
    return _refuse_report(c, m->id, "seed " + std::to_string(m->seed) + " not handed out",
                          Code::WrongSeed, Refusal::BadSeed);
  }
  // A report the ranking could not store is asked to come again: its seed is given back.
  auto give_back = [this, player = p.id, seed = m->seed, expires] {
    Player* p = _players.find(player);
    if (!p) return;
    if (p->seeds.size() >= static_cast<std::size_t>(proto::SEEDS_HELD))
      p->seeds.erase(p->seeds.begin());
    p->seeds.emplace_back(seed, expires);
    _rooms.save(*p);
  };
  _check(p.id, {m->route, m->seed, m->record, m->score, m->stars, {}}, m->team, m->mode, m->id,
         std::move(give_back));
}

void ReportDesk::give_seed(ConnId c, Player& p) {
  // Always a fresh one: a seed nobody knew before the race cannot have been rehearsed.
  if (p.seeds.size() >= static_cast<std::size_t>(proto::SEEDS_HELD)) p.seeds.erase(p.seeds.begin());
  const int seed = static_cast<int>(entropy::uniform(1, proto::SEED_MAX));
  p.seeds.emplace_back(seed, _ctx.now() + std::chrono::seconds(proto::SEED_LIFE_S));
  _rooms.save(
      p);  // written before it is sent, so a race on it can still be reported after a restart
  _players.send(c, proto::SeedGiven{seed});
}

bool ReportDesk::_take_seed(Player& p, int seed) {
  const auto it = std::find_if(p.seeds.begin(), p.seeds.end(),
                               [seed](const auto& s) { return s.first == seed; });
  if (it == p.seeds.end()) return false;
  const bool fresh = _ctx.now() < it->second;
  p.seeds.erase(it);
  _rooms.save(p);
  return fresh;
}

void ReportDesk::end(ConnId c, Player& p, const proto::ReportEnd* m) {
  // A report sent again after a drop, whose first coming was ranked: only the answer was lost.
  if (m && _ranked_before(c, m->id)) return;
  // Whatever stands in the way now stands for good: the race this report is of is over.
  const std::string id = m ? m->id : std::string();
  Room* room = _rooms.of(p);
  if (!room) return _report_error(c, id, Code::NotInRoom);
  PlayerId pilot = 0;
  if (room->racing) {
    pilot = room->race_pilot;
  } else {
    for (const Member& mem : room->members)
      if (mem.role == proto::Role::Pilot) pilot = mem.id;
  }
  if (pilot != p.id) return _report_error(c, id, Code::NotPilot);
  if (!room->racing) return _report_error(c, id, Code::NoRace);
  const std::string* deliverer = _players.name_of(room->race_deliverer);
  if (!m || !deliverer) return _report_error(c, id, Code::BadResult);
  if (!_take_report(p)) return _report_error(c, id, Code::ReportsTooFast, _report_wait(p));
  const std::string team = p.name + " & " + *deliverer;
  room->racing = false;
  _rooms.save(*room);
  if (m->seed != room->race_seed) {
    return _refuse_report(c, id, "seed " + std::to_string(m->seed) + " is not the room's",
                          Code::WrongSeed, Refusal::BadSeed);
  }
  // A report the ranking could not store is asked to come again: the race is open for it again,
  // unless the room has moved on to another meanwhile.
  auto reopen = [this, code = room->code, seed = m->seed] {
    Room* room = _rooms.find(code);
    if (!room || room->racing || room->race_seed != seed) return;
    room->racing = true;
    _rooms.save(*room);
  };
  // The route is the one both devices raced on, whatever the room shows now.
  _check(p.id, {room->race_route, m->seed, m->record, m->score, m->stars, {}}, team,
         proto::ReportMode::Online, id, std::move(reopen));
}

void ReportDesk::_check(PlayerId player, VerifyJob job, std::string team, proto::ReportMode mode,
                        std::string id, std::function<void()> give_back) {
  _counts.pending += 1;
  if (!id.empty()) _replaying.insert(id);
  if (_store) {
    // The replay's numbers, which are the claim's; the record is kept for anyone to watch.
    // This runs on the replay's worker, which never touches the lobby.
    job.keep = [commit = _commit, route = job.route, team = std::move(team),
                mode = std::string(report_mode_name(mode)), id,
                record = job.record](int score, int stars, std::function<void(bool)> then) {
      commit(RankReport{route, team, stars, score, mode, id, record},
             [then = std::move(then)](Kept k) { then(k != Kept::Failed); });
    };
  }
  // Kept to tell the sender which row its run became, found by the record it was ranked with.
  const int route = job.route;
  std::string record = _store ? job.record : std::string();
  _verify(std::move(job), [this, player, id = std::move(id), give_back = std::move(give_back),
                           route, record = std::move(record)](Verdict v) {
    _counts.pending -= 1;
    _replaying.erase(id);
    const Player* p = _players.find(player);
    const ConnId c = p ? p->conn : 0;
    if (v.kind == Verdict::Kind::Mismatch)
      return _refuse_report(c, id, v.why, Code::ResultMismatch, Refusal::ResultMismatch);
    if (v.kind != Verdict::Kind::Ranked)
      return _refuse_report(c, id, v.why, Code::BadRecord, Refusal::BadRecord);
    if (!v.kept) {
      // Nothing of it was stored: the same report may come again and be ranked then.
      give_back();
      if (_players.conn(c)) _report_error(c, id, Code::StoreFailed, STORE_RETRY_S);
      return;
    }
    _counts.ranked += 1;
    if (!_players.conn(c) || id.empty()) return;
    const int run = _store ? _store->id_of(route, record).value_or(0) : 0;
    _players.send(c, proto::ReportAck{id, run});
  });
}

void ReportDesk::_refuse_report(ConnId c, const std::string& id, const std::string& why, Code code,
                                Refusal reason) {
  _counts.refused += 1;
  _ctx.refused(reason);
  _ctx.log("report refused (" + why + "), " + std::to_string(_counts.refused) + " so far");
  if (_players.conn(c)) _report_error(c, id, code);
}

void ReportDesk::watch(ConnId c, Player& p, const proto::AskRun* m) {
  if (!m) return _players.refuse(c, Code::BadRun);
  // A record is up to tens of kilobytes: paced, so nobody turns the relay into a firehose.
  if (!p.watches.take(_ctx.now(), std::chrono::seconds(proto::WATCH_EVERY_S), proto::WATCH_BURST))
    return _players.refuse(c, Code::WatchesTooFast);
  auto run = _store ? _store->run(m->id) : std::nullopt;
  if (!run) return _players.refuse(c, Code::RunGone);
  _players.send(c, proto::RunRecord{std::move(run->row), std::move(run->record)});
}

void ReportDesk::rank(ConnId c) {
  proto::Ranking r;
  if (_store) r.data.routes = _store->top();
  _players.send(c, r);
}

}  // namespace relay
