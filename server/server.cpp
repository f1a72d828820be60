#include "server.h"

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <optional>
#include <thread>
#include <vector>

#include "admission.h"
#include "group_commit.h"
#include "listener.h"
#include "lobby.h"
#include "locked_switchboard.h"
#include "log.h"
#include "metrics.h"
#include "rank_store.h"
#include "redis_room_store.h"
#include "room_store.h"
#include "static_files.h"
#include "tls_config.h"
#include "verify.h"

namespace relay {

namespace asio = boost::asio;

struct Server::Parts {
  std::unique_ptr<RankStore> store;
  std::unique_ptr<RoomStore> rooms;  // before the lobby, which writes to it to the end
  RedisRoomStore* redis = nullptr;   // the same, when the rooms are shared through Redis
  std::unique_ptr<Lobby> lobby;
  std::unique_ptr<LockedSwitchboard> shared;  // the lobby as the I/O threads reach it
  std::unique_ptr<TlsConfig> tls;
  Metrics metrics;
  std::unique_ptr<Admission> admission;
  std::unique_ptr<Services> services;
  std::optional<StaticFiles> web;
  // Declared after the lobby so its handlers, which hold sessions, go before the lobby they point
  // into.
  std::unique_ptr<asio::io_context> ioc;
  // One event loop per further I/O thread, kept running until the stop; connections are spread
  // over all of them, so no thread waits on another's reactor.
  std::vector<std::unique_ptr<asio::io_context>> loops;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> keep_running;
  // The sweep and the stop run here, one at a time, on whichever I/O thread is free.
  std::optional<asio::strand<asio::io_context::executor_type>> control;
  std::optional<asio::strand<asio::io_context::executor_type>> from_instances;
  std::unique_ptr<asio::steady_timer> sweep;
  std::unique_ptr<asio::steady_timer> drain;
  std::shared_ptr<Listener> listener;
  // Replays reported races off the connections' thread; posts its verdicts onto `ioc`.
  std::unique_ptr<VerifyPool> verify;
  // Commits ranked reports in groups, then lets their verdicts go to the lobby.
  std::unique_ptr<GroupCommit> commits;
};

Server::Server(ServerOptions options) : _opt(std::move(options)), _p(std::make_unique<Parts>()) {}

Server::~Server() {
  if (_p->redis) _p->redis->stop_listening();  // nothing more is posted to the lobby
  _p->verify.reset();                          // no verdict is posted once the context goes
  _p->commits.reset();  // what is waiting is committed, its verdicts posted and never run
  if (_p->lobby) _p->lobby->shutdown();
  _p->listener.reset();
  _p->sweep.reset();
  _p->drain.reset();
  _p->control.reset();  // a strand must not outlive its io_context
  _p->from_instances.reset();
  _p->keep_running.clear();
  // The listener's loop first: an accept it still holds carries a socket of one of the others.
  // Both free their sessions while the lobby still exists.
  _p->ioc.reset();
  _p->loops.clear();
}

bool Server::start(std::string& error) {
  if (_opt.tls_cert.empty() != _opt.tls_key.empty()) {
    error = "--tls-cert and --tls-key go together";
    return false;
  }
  _p->store = RankStore::open(_opt.ranking.empty() ? _opt.db : _opt.ranking, error);
  if (!_p->store) return false;
  if (_opt.redis.empty()) {
    _p->rooms = SqliteRoomStore::open(_opt.db, error);
  } else {
    auto redis = RedisRoomStore::open(_opt.redis, _opt.lobby.grace, error);
    _p->redis = redis.get();
    _p->rooms = std::move(redis);
  }
  if (!_p->rooms) return false;
  _p->lobby = std::make_unique<Lobby>(_p->store.get(), _opt.lobby);
  _p->lobby->set_room_store(_p->rooms.get());
  _p->lobby->restore();
  _p->lobby->set_metrics(&_p->metrics);
  _p->commits = std::make_unique<GroupCommit>(*_p->store, &_p->metrics);
  _p->lobby->set_committer(
      [commits = _p->commits.get()](RankReport r, std::function<void(Kept)> done) {
        commits->submit(std::move(r), std::move(done));
      });
  _p->shared = std::make_unique<LockedSwitchboard>(*_p->lobby);
  if (!_opt.tls_cert.empty()) {
    _p->tls = std::make_unique<TlsConfig>(_opt.tls_cert, _opt.tls_key);
    if (!_p->tls->reload(error)) return false;
  }
  if (!_opt.web_dir.empty()) {
    _p->web = StaticFiles::open(_opt.web_dir, error);
    if (!_p->web) return false;
    _opt.limits.web = &*_p->web;
  }
  // Every loop holds descriptors of its own (its epoll, its wake-up and timer descriptors), so
  // the connection cap is worked out once they exist, from what is really open.
  DescriptorBudget fds = raise_descriptor_limit();
  const auto too_few = [&](const std::string& why) {
    error = "too few file descriptors for " + std::to_string(threads()) +
            " I/O threads under a limit of " + std::to_string(fds.soft) + " (" + why +
            "): raise the limit (ulimit -n) or run fewer --threads";
    return false;
  };
  // Each loop opens about three (its epoll, its wake-up and its timer): too few for all of
  // them is refused before any is made, as running out part way is not a state to start from.
  constexpr std::size_t PER_LOOP = 3;
  const std::size_t before = open_descriptors();
  if (fds.soft != 0 &&
      before + PER_LOOP * threads() + DescriptorBudget::MARGIN + DescriptorBudget::FEWEST >
          fds.soft)
    return too_few(std::to_string(before) + " open, about " + std::to_string(PER_LOOP) +
                   " more for each");
  std::vector<asio::io_context*> homes;
  try {
    _p->ioc = std::make_unique<asio::io_context>(1);
    if (threads() > 1) homes.push_back(_p->ioc.get());
    for (std::size_t i = 1; i < threads(); ++i) {
      _p->loops.push_back(std::make_unique<asio::io_context>(1));
      _p->keep_running.push_back(asio::make_work_guard(*_p->loops.back()));
      homes.push_back(_p->loops.back().get());
    }
    // A loop opens its reactor's descriptors with its first timer or socket: now, to be counted.
    for (asio::io_context* loop : homes) asio::steady_timer(*loop).expires_after({});
    asio::steady_timer(*_p->ioc).expires_after({});
  } catch (const boost::system::system_error& e) {
    // The loops made so far hold what descriptors there were: let them go before anything else.
    _p->keep_running.clear();
    _p->loops.clear();
    return too_few(e.code().message());
  }
  if (!fit_connections(fds, _opt.limits.max_connections))
    return too_few(std::to_string(fds.in_use) + " open at start");
  if (_opt.lobby.log)
    log_line("descriptors: soft limit " + std::to_string(fds.soft_before) + " raised to " +
             std::to_string(fds.soft) + " (hard " + std::to_string(fds.hard) + "), " +
             std::to_string(fds.in_use) + " in use; connection cap " +
             std::to_string(fds.connection_cap) + " (asked " +
             std::to_string(_opt.limits.max_connections) + ")");
  _p->admission = std::make_unique<Admission>(fds.connection_cap, _opt.lobby.per_address);
  _p->services =
      std::make_unique<Services>(Services{*_p->shared, _opt.limits, _p->metrics, *_p->admission});
  _p->control.emplace(asio::make_strand(*_p->ioc));
  // Verdicts come back to the lobby under its lock, on whichever I/O thread is free; the
  // ranking's writes are the writer's.
  const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
  _p->verify = std::make_unique<VerifyPool>(
      static_cast<int>(std::min(4u, cores / 2)),
      [ioc = _p->ioc.get(), shared = _p->shared.get()](std::function<void()> f) {
        asio::post(*ioc, [shared, f = std::move(f)] { shared->with(f); });
      });
  _p->lobby->set_verifier(
      [pool = _p->verify.get()](VerifyJob job, std::function<void(Verdict)> done) {
        pool->submit(std::move(job), std::move(done));
      });
  if (_p->redis) {
    // What other instances send (race traffic for players here, rooms that changed there)
    // reaches the lobby under its lock, like a frame from a connection.
    // One strand, so they are handled in the order they were sent.
    _p->from_instances.emplace(asio::make_strand(*_p->ioc));
    _p->redis->listen([strand = &*_p->from_instances, shared = _p->shared.get(),
                       lobby = _p->lobby.get()](std::string message) {
      asio::post(*strand, [shared, lobby, message = std::move(message)] {
        shared->with([&] { lobby->on_instance_message(message); });
      });
    });
  }
  _p->listener = std::make_shared<Listener>(*_p->ioc, _p->tls.get(), *_p->services,
                                            std::move(homes), _opt.proxy_from);
  if (!_p->listener->open(_opt.bind, _opt.port, error)) return false;
  _p->listener->start();
  _p->sweep = std::make_unique<asio::steady_timer>(*_p->control);
  _p->drain = std::make_unique<asio::steady_timer>(*_p->control);
  _schedule_sweep();
  return true;
}

void Server::_schedule_sweep() {
  // Often enough that a short grace (in tests) ends close to its time, at most once a second.
  auto every = std::clamp(_opt.lobby.grace / 4, std::chrono::milliseconds(20),
                          std::chrono::milliseconds(1000));
  _p->sweep->expires_after(every);
  _p->sweep->async_wait([this](boost::system::error_code ec) {
    if (ec) return;
    _p->shared->with([&] { _p->lobby->sweep(); });
    _schedule_sweep();
  });
}

std::size_t Server::threads() const {
  if (_opt.threads > 0) return _opt.threads;
  return std::max(1u, std::thread::hardware_concurrency());
}

void Server::run() {
  if (!_p->ioc) return;
  std::vector<std::thread> more;
  for (auto& loop : _p->loops) more.emplace_back([l = loop.get()] { l->run(); });
  _p->ioc->run();
  for (auto& t : more) t.join();
}

void Server::stop() {
  if (!_p->ioc) return;
  asio::post(*_p->control, [this] {
    if (_stopping) return;
    _stopping = true;
    _p->listener->stop();
    _p->sweep->cancel();
    _p->admission->go_away_all();
    _drain(50);
  });
}

void Server::_drain(int rounds_left) {
  // Clients answer the close frame within a round trip; one that does not is not waited for
  // long, so a stop never hangs on a dead network path.
  if (rounds_left > 0 && _p->admission->count() > 0) {
    _p->drain->expires_after(std::chrono::milliseconds(20));
    _p->drain->async_wait(
        [this, rounds_left](boost::system::error_code) { _drain(rounds_left - 1); });
    return;
  }
  _p->shared->with([&] { _p->lobby->shutdown(); });
  for (auto& loop : _p->loops) loop->stop();
  _p->ioc->stop();
}

bool Server::reload_tls(std::string& error) {
  if (!_p->tls) {
    error = "the server has no TLS certificate to reload";
    return false;
  }
  return _p->tls->reload(error);
}

unsigned short Server::port() const {
  return _p->listener ? _p->listener->port() : 0;
}

std::string Server::url() const {
  std::string host = _opt.bind;
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return std::string(_p->tls ? "wss://" : "ws://") + host + ":" + std::to_string(port()) + "/ws";
}

}  // namespace relay
