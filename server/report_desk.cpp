#include "report_desk.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace relay {

namespace proto = tavro::protocol;
using Code = proto::RefusalCode;

namespace {

const int STORE_RETRY_S = 5;  // a ranking that failed a write is given a moment before the next
// Addresses remembered for their seed pace before the whole ones are forgotten.
const std::size_t ADDRESSES_KEPT = 4096;

double seconds_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// The longest race a report may record that comes now, of a race that could start at `since`.
double playable(const LobbyContext& ctx, Clock::time_point since) {
  return seconds_between(since, ctx.now()) +
         std::chrono::duration<double>(ctx.opt.play_allowance).count();
}

}  // namespace

ReportDesk::ReportDesk(const LobbyContext& ctx, Players& players, Rooms& rooms, RankStore* store,
                       SeedIssue& seeds)
    : _ctx(ctx), _players(players), _rooms(rooms), _store(store), _seeds(seeds) {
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

int ReportDesk::_wait(const Allowance& a, std::chrono::milliseconds every) {
  const double per = std::chrono::duration<double>(every).count();
  const double wait = std::ceil((1 - a.credit) * per);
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

void ReportDesk::_use_seed(int player, Seed seed) {
  Player* p = _players.find(player);
  if (!p) return;
  const auto before = p->seeds.size();
  std::erase_if(p->seeds, [seed](const HeldSeed& s) { return s.seed == seed; });
  if (p->seeds.size() != before) _rooms.save(*p);
}

void ReportDesk::score(ConnId c, Conn& conn, const proto::ReportScore* m) {
  if (!conn.player) return _players.refuse(c, Code::NoHello);
  if (!m) return _players.refuse(c, Code::BadResult);
  if (_ranked_before(c, m->id)) {
    // Ranked before a restart that lost the note of its seed's use: the seed goes now.
    if (!_replaying.count(m->id)) _use_seed(conn.player, m->seed);
    return;
  }
  Player* player = _players.find(conn.player);
  if (!player) return _players.refuse(c, Code::NoHello);
  Player& p = *player;
  if (!_take_report(p))
    return _report_error(c, m->id, Code::ReportsTooFast, _wait(p.reports, _ctx.opt.report_every));
  const auto held = std::find_if(p.seeds.begin(), p.seeds.end(),
                                 [seed = m->seed](const HeldSeed& s) { return s.seed == seed; });
  const bool fresh = held != p.seeds.end() && _ctx.now() < held->expires;
  // Another report of this seed is being replayed: whatever its verdict, this one has no race.
  if (!fresh || _claiming.count(m->seed)) {
    if (held != p.seeds.end() && !fresh) _use_seed(p.id, m->seed);  // too old to count
    return _refuse_report(c, m->id, "seed " + std::to_string(m->seed) + " not handed out",
                          Code::WrongSeed, Refusal::BadSeed);
  }
  const double played_for = playable(_ctx, held->given);
  _claiming.insert(m->seed);
  auto settle = [this, player = p.id, seed = m->seed](Settled s) {
    _claiming.erase(seed);
    if (s != Settled::Retry) _use_seed(player, seed);
  };
  _check(p.id, {m->route, m->seed, m->record, m->score, m->stars, played_for, {}}, m->team, m->mode,
         m->id, std::move(settle));
}

Allowance& ReportDesk::_address_seeds(const std::string& address) {
  if (_seeds_at.size() >= ADDRESSES_KEPT && !_seeds_at.count(address)) {
    const auto now = _ctx.now();
    const auto whole = _ctx.opt.address_seed_every * _ctx.opt.address_seeds_burst;
    std::erase_if(_seeds_at, [&](const auto& a) { return now - a.second.at >= whole; });
  }
  auto [it, made] = _seeds_at.try_emplace(address);
  if (made) it->second = {static_cast<double>(_ctx.opt.address_seeds_burst), _ctx.now()};
  return it->second;
}

void ReportDesk::give_seed(ConnId c, Player& p) {
  const auto now = _ctx.now();
  const auto every = std::chrono::seconds(proto::SEED_EVERY_S);
  const Conn* conn = _players.conn(c);
  const std::string address = conn ? conn->address : std::string();
  // Paced per player and per address, so that neither reconnecting nor many players on one
  // address buy a flood of seeds. A request refused by one costs nothing of the other.
  Allowance none;
  Allowance& at = address.empty() ? none : _address_seeds(address);
  p.seeds_asked.refill(now, every, proto::SEED_BURST);
  at.refill(now, _ctx.opt.address_seed_every, _ctx.opt.address_seeds_burst);
  const int wait = p.seeds_asked.credit < 1            ? _wait(p.seeds_asked, every)
                   : !address.empty() && at.credit < 1 ? _wait(at, _ctx.opt.address_seed_every)
                                                       : 0;
  if (wait > 0) {
    _ctx.refused(Refusal::Seeds);
    return _players.send(c, proto::Refusal{Code::SeedsTooFast, {}, wait});
  }
  p.seeds_asked.credit -= 1;
  at.credit -= 1;
  // Always a fresh one: a seed nobody knew before the race cannot have been rehearsed.
  const auto seed = _seeds.next();
  if (!seed) return _players.send(c, proto::Refusal{Code::StoreFailed, {}, STORE_RETRY_S});
  if (p.seeds.size() >= static_cast<std::size_t>(proto::SEEDS_HELD)) p.seeds.erase(p.seeds.begin());
  p.seeds.push_back({*seed, now, now + std::chrono::seconds(proto::SEED_LIFE_S)});
  // Written before it is sent, so a race on it can still be reported after a restart.
  _rooms.save(p);
  _players.send(c, proto::SeedGiven{*seed});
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
  // A race whose report is being replayed has its result on the way.
  if (!room->racing || _claiming.count(room->race_seed)) return _report_error(c, id, Code::NoRace);
  const std::string* deliverer = _players.name_of(room->race_deliverer);
  if (!m || !deliverer) return _report_error(c, id, Code::BadResult);
  if (!_take_report(p))
    return _report_error(c, id, Code::ReportsTooFast, _wait(p.reports, _ctx.opt.report_every));
  const std::string team = p.name + " & " + *deliverer;
  if (m->seed != room->race_seed) {
    room->racing = false;
    _rooms.save(*room);
    return _refuse_report(c, id, "seed " + std::to_string(m->seed) + " is not the room's",
                          Code::WrongSeed, Refusal::BadSeed);
  }
  const double played_for =
      room->race_started == Clock::time_point{} ? -1.0 : playable(_ctx, room->race_started);
  _claiming.insert(m->seed);
  // The race closes with its verdict, unless the room has moved on to another meanwhile.
  auto settle = [this, code = room->code, seed = m->seed](Settled s) {
    _claiming.erase(seed);
    Room* room = _rooms.find(code);
    if (s == Settled::Retry || !room || !room->racing || room->race_seed != seed) return;
    room->racing = false;
    _rooms.save(*room);
  };
  // The route is the one both devices raced on, whatever the room shows now.
  _check(p.id, {room->race_route, m->seed, m->record, m->score, m->stars, played_for, {}}, team,
         proto::ReportMode::Online, id, std::move(settle));
}

void ReportDesk::_check(PlayerId player, VerifyJob job, std::string team, proto::ReportMode mode,
                        std::string id, std::function<void(Settled)> settle) {
  _counts.pending += 1;
  if (!id.empty()) _replaying.insert(id);
  if (_store) {
    // The replay's numbers, which are the claim's; the record is kept for anyone to watch.
    // This runs on the replay's worker, which never touches the lobby.
    job.keep = [commit = _commit, route = job.route, team = std::move(team),
                mode = std::string(report_mode_name(mode)), id, record = job.record,
                seed = job.seed](int score, int stars, std::function<void(Kept)> then) {
      commit(RankReport{route, team, stars, score, mode, id, record, seed}, std::move(then));
    };
  }
  // Kept to tell the sender which row its run became, found by the record it was ranked with.
  const int route = job.route;
  std::string record = _store ? job.record : std::string();
  _verify(std::move(job), [this, player, id = std::move(id), settle = std::move(settle), route,
                           record = std::move(record)](Verdict v) {
    _counts.pending -= 1;
    _replaying.erase(id);
    const Player* p = _players.find(player);
    const ConnId c = p ? p->conn : 0;
    if (v.kind == Verdict::Kind::Ranked && !v.kept) {
      // Nothing of it was stored: the same report may come again and be ranked then.
      settle(Settled::Retry);
      if (_players.conn(c)) _report_error(c, id, Code::StoreFailed, STORE_RETRY_S);
      return;
    }
    settle(v.kind == Verdict::Kind::Ranked ? Settled::Ranked : Settled::Refused);
    switch (v.kind) {
      case Verdict::Kind::Ranked: {
        _counts.ranked += 1;
        if (!_players.conn(c) || id.empty()) return;
        const int run = _store ? _store->id_of(route, record).value_or(0) : 0;
        _players.send(c, proto::ReportAck{id, run});
        return;
      }
      case Verdict::Kind::Mismatch:
        return _refuse_report(c, id, v.why, Code::ResultMismatch, Refusal::ResultMismatch);
      case Verdict::Kind::TooSoon:
        return _refuse_report(c, id, v.why, Code::TooSoon, Refusal::TooSoon);
      case Verdict::Kind::Used:
        return _refuse_report(c, id, v.why, Code::AlreadyRanked, Refusal::AlreadyRanked);
      case Verdict::Kind::Malformed:
      case Verdict::Kind::OtherRace:
        return _refuse_report(c, id, v.why, Code::BadRecord, Refusal::BadRecord);
    }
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
