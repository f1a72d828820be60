// The lobby's rules, driven through recorded peers and a clock the test moves.

#include "lobby.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <set>

#include "metrics.h"
#include "rank_store.h"
#include "rules/bot_race.h"
#include "rules/race_record.h"
#include "rules/race_replay.h"
#include "seed_issue.h"
#include "support/recording_peer.h"

namespace relay {
namespace {

using nlohmann::json;
using testing::RecordingPeer;

class LobbyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _db = std::filesystem::temp_directory_path() /
          ("lobby_test_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".db");
    std::filesystem::remove(_db);
    std::string err;
    store = RankStore::open(_db.string(), err);
    ASSERT_TRUE(store) << err;
    LobbyOptions opt;
    opt.grace = std::chrono::seconds(120);
    opt.log = false;
    lobby = std::make_unique<Lobby>(store.get(), opt, [this] { return now; });
  }
  void TearDown() override {
    lobby.reset();
    store.reset();
    for (const char* ext : {"", "-wal", "-shm"}) std::filesystem::remove(_db.string() + ext);
  }

  struct Client {
    RecordingPeer peer;
    Lobby::ConnId conn = 0;
    PlayerId id = 0;
    std::string token;
  };

  // A connected client that said hello.
  std::unique_ptr<Client> hello(const std::string& name, const std::string& token = "") {
    auto c = std::make_unique<Client>();
    c->conn = lobby->attach(&c->peer);
    send(*c, {{"t", "hello"}, {"name", name}, {"token", token}});
    auto joined = c->peer.last("joined");
    c->id = joined["id"];
    c->token = joined["token"];
    return c;
  }
  void send(Client& c, const json& m) { lobby->handle(c.conn, m.dump()); }
  // A seed handed out to `c` for a local race.
  long long seed_for(Client& c) {
    send(c, {{"t", "seed"}});
    return c.peer.last("seed")["seed"];
  }
  // For the tests of what the lobby does with results: every claim is taken as its replay's.
  void trust_claims() {
    lobby->set_verifier([](VerifyJob job, std::function<void(Verdict)> done) {
      if (!job.keep) return done({Verdict::Kind::Ranked, job.score, job.stars, "", true});
      job.keep(job.score, job.stars,
               [job, done](Kept k) { done(Verdict::committed(job.score, job.stars, k)); });
    });
  }
  void send_raw(Client& c, const std::string& s) { lobby->handle(c.conn, s); }

  // Owner `a` (pilot) and `b` (deliverer) in one room.
  std::string pair_up(Client& a, Client& b) {
    send(a, {{"t", "create"}});
    std::string code = a.peer.last("room")["room"]["code"];
    send(b, {{"t", "join"}, {"code", code}});
    return code;
  }

  Clock::time_point now{};
  std::unique_ptr<RankStore> store;
  std::unique_ptr<Lobby> lobby;

 private:
  std::filesystem::path _db;
};

TEST_F(LobbyTest, JoinedComesBeforeAnyRoomAndTokensAreLongAndDistinct) {
  auto a = hello("Ana");
  auto b = hello("Bia");
  EXPECT_EQ(a->peer.got.front()["t"], "joined");
  EXPECT_NE(a->id, b->id);
  // Ids are drawn, not counted: another instance, or this one after losing its store, cannot
  // hand out the same one again.
  std::set<PlayerId> ids;
  for (int i = 0; i < 200; ++i) {
    const PlayerId id = hello("Cris")->id;
    EXPECT_GE(id, 1);
    EXPECT_LE(id, tavro::protocol::PLAYER_ID_MAX);
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 200u);
  EXPECT_GT(*ids.rbegin(), PlayerId{1} << 40);
  EXPECT_EQ(a->token.size(), 32u);
  EXPECT_NE(a->token, b->token);
}

TEST_F(LobbyTest, HelloNamesAreFittedNeverRefused) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  Ana  ", "Ana"},
      {"Maria Aparecida da Silva", "Maria Aparecid"},
      {"Joãozinho Pereira", "Joãozinho Pere"},
      {"", "Duende"},
      {"   ", "Duende"},
      {"bad\x01name", "Duende"},
  };
  for (const auto& [sent, shown] : cases) {
    auto c = hello(sent);
    send(*c, {{"t", "create"}});
    EXPECT_EQ(c->peer.last("room")["room"]["players"][0]["name"], shown) << sent;
  }
}

TEST_F(LobbyTest, CreateAndJoinGiveBothTheWholeRoom) {
  auto a = hello("Ana");
  auto b = hello("Bia");
  std::string code = pair_up(*a, *b);
  ASSERT_EQ(code.size(), 4u);
  for (char ch : code) EXPECT_TRUE(ch >= 'A' && ch <= 'Z');
  for (Client* c : {a.get(), b.get()}) {
    json room = c->peer.last("room")["room"];
    EXPECT_EQ(room["code"], code);
    EXPECT_EQ(room["owner"], a->id);
    EXPECT_EQ(room["route"], 0);
    ASSERT_EQ(room["players"].size(), 2u);
    EXPECT_EQ(room["players"][0]["name"], "Ana");
    EXPECT_EQ(room["players"][0]["role"], "pilot");
    EXPECT_EQ(room["players"][1]["name"], "Bia");
    EXPECT_EQ(room["players"][1]["role"], "deliverer");
    EXPECT_EQ(room["players"][1]["online"], true);
  }
  EXPECT_EQ(lobby->room_count(), 1u);
}

TEST_F(LobbyTest, RefusalsAreErrorsAndChangeNothing) {
  auto a = hello("Ana");
  auto b = hello("Bia");
  auto c = hello("Caio");
  std::string code = pair_up(*a, *b);
  struct Case {
    Client* who;
    json msg;
    const char* code;
  };
  const std::vector<Case> cases = {
      {c.get(), {{"t", "join"}, {"code", code}}, "room_full"},  // full room
      {c.get(),
       {{"t", "join"}, {"code", code == "ZZZZ" ? "YYYY" : "ZZZZ"}},
       "no_such_room"},                                         // no such room
      {c.get(), {{"t", "join"}, {"code", "AB1"}}, "bad_code"},  // not a code
      {c.get(), {{"t", "join"}, {"code", 1234}}, "bad_code"},   // wrong type
      {c.get(), {{"t", "swap"}}, "not_in_room"},                // not in a room
      {c.get(), {{"t", "start"}}, "not_in_room"},               // not in a room
      {b.get(), {{"t", "start"}}, "not_owner"},                 // not the owner
      {b.get(), {{"t", "route"}, {"route", 1}}, "not_owner"},   // not the owner
      {a.get(), {{"t", "route"}, {"route", 3}}, "bad_route"},   // no such route
      {a.get(), {{"t", "route"}, {"route", -1}}, "bad_route"},
      {a.get(), {{"t", "route"}, {"route", "1"}}, "bad_route"},
      {a.get(), {{"t", "create"}}, "in_room"},                              // already in a room
      {b.get(), {{"t", "join"}, {"code", "QQQQ"}}, "in_room"},              // already in a room
      {a.get(), {{"t", "name"}, {"name", "   "}}, "bad_name"},              // empty after trimming
      {a.get(), {{"t", "name"}, {"name", "abcdefghijklmno"}}, "bad_name"},  // 15 characters
      {a.get(), {{"t", "name"}, {"name", 7}}, "bad_name"},
      {a.get(), {{"t", "name"}, {"name", "tab\tinside"}}, "bad_name"},
      {b.get(),
       {{"t", "end"}, {"result", {{"score", 10}, {"stars", 1}}}},
       "not_pilot"},  // the deliverer
      {a.get(),
       {{"t", "end"}, {"result", {{"score", 10}, {"stars", 1}}}},
       "no_race"},  // no race started
  };
  json before = a->peer.last("room");
  for (const Case& k : cases) {
    k.who->peer.clear();
    send(*k.who, k.msg);
    ASSERT_EQ(k.who->peer.got.size(), 1u) << k.msg.dump();
    EXPECT_EQ(k.who->peer.got[0]["t"], "err") << k.msg.dump();
    EXPECT_EQ(k.who->peer.got[0]["code"], k.code) << k.msg.dump();
  }
  send(*a, {{"t", "rank"}});
  EXPECT_EQ(a->peer.last("rank")["data"]["0"].size(), 0u);
  c->peer.clear();
  send(*a, {{"t", "swap"}});  // a real change still reaches both, and only them
  EXPECT_EQ(a->peer.last("room")["room"]["players"][0]["role"], "deliverer");
  EXPECT_EQ(b->peer.last("room")["room"]["players"][1]["role"], "pilot");
  EXPECT_TRUE(c->peer.got.empty());
}

TEST_F(LobbyTest, MalformedFramesAreAnsweredAndTheSessionLivesOn) {
  auto a = hello("Ana");
  const std::vector<std::string> frames = {
      "",
      "not json",
      "[1,2,3]",
      "42",
      "\"hello\"",
      "null",
      "{",
      "{\"t\":5}",
      "{\"t\":\"zap\"}",
      "{\"t\":null}",
      "{}",
      "{\"t\":\"ping\"}",
      "{\"t\":\"ping\",\"c\":\"x\"}",
      "{\"t\":\"score\",\"route\":0,\"score\":1e300,\"stars\":1,\"team\":\"a\",\"mode\":\"local\"}",
      "{\"t\":\"score\",\"route\":0,\"score\":10,\"stars\":4,\"team\":\"a\",\"mode\":\"local\"}",
      "{\"t\":\"score\",\"route\":0,\"score\":-5,\"stars\":1,\"team\":\"a\",\"mode\":\"local\"}",
      "{\"t\":\"score\",\"route\":0,\"score\":10,\"stars\":1,\"team\":\"a\",\"mode\":\"x\"}",
      "{\"t\":\"score\",\"route\":0,\"score\":10,\"stars\":1,\"team\":\"\",\"mode\":\"local\"}",
  };
  for (const std::string& f : frames) {
    a->peer.clear();
    send_raw(*a, f);
    ASSERT_EQ(a->peer.got.size(), 1u) << f;
    EXPECT_EQ(a->peer.got[0]["t"], "err") << f;
  }
  // Deep nesting within the size limit neither crashes the server nor reaches a partner.
  const std::string deep = std::string(30000, '[') + std::string(30000, ']');
  send_raw(*a, deep);
  send_raw(*a, R"({"t":"r","x":1,"d":)" + deep + "}");
  send_raw(*a, R"({"t":"name","name":)" + deep + "}");
  a->peer.clear();
  send(*a, {{"t", "ping"}, {"c", 12345}});
  EXPECT_EQ(a->peer.last("pong")["c"], 12345);
}

TEST_F(LobbyTest, MessagesBeforeHelloAreRefusedButPingAnswers) {
  RecordingPeer p;
  auto conn = lobby->attach(&p);
  lobby->handle(conn, R"({"t":"create"})");
  lobby->handle(conn, R"({"t":"ping","c":7.5})");
  ASSERT_EQ(p.got.size(), 2u);
  EXPECT_EQ(p.got[0]["t"], "err");
  EXPECT_EQ(p.got[1]["c"], 7.5);
  EXPECT_EQ(lobby->room_count(), 0u);
}

TEST_F(LobbyTest, StartGivesBothTheSameRouteAndSeed) {
  auto a = hello("Ana");
  auto b = hello("Bia");
  pair_up(*a, *b);
  send(*a, {{"t", "route"}, {"route", 2.0}});  // a whole number may come as a float
  EXPECT_EQ(b->peer.last("room")["room"]["route"], 2);
  std::set<long long> seeds;
  for (int i = 0; i < 20; ++i) {
    send(*a, {{"t", "start"}});
    json sa = a->peer.last("start"), sb = b->peer.last("start");
    EXPECT_EQ(sa, sb);
    EXPECT_EQ(sa["route"], 2);
    const long long seed = sa["seed"];
    // Above every seed handed out before seeds were issued once each, and within the range.
    EXPECT_GT(seed, 1000000);
    EXPECT_LE(seed, tavro::protocol::SEED_MAX);
    seeds.insert(seed);
  }
  EXPECT_EQ(seeds.size(), 20u);
}

TEST_F(LobbyTest, StartNeedsTheOtherMemberOnline) {
  auto a = hello("Ana");
  auto b = hello("Bia");
  pair_up(*a, *b);
  lobby->detach(b->conn);
  EXPECT_EQ(a->peer.last("room")["room"]["players"][1]["online"], false);
  send(*a, {{"t", "start"}});
  EXPECT_EQ(a->peer.got.back()["t"], "err");
}

TEST_F(LobbyTest, RelayPassesTheFrameUnchangedInOrderToThePartnerOnly) {
  auto a = hello("Ana");
  auto b = hello("Bia");
  auto c = hello("Caio");
  pair_up(*a, *b);
  b->peer.clear();
  c->peer.clear();
  std::vector<std::string> sent;
  for (int i = 0; i < 50; ++i) {
    std::string f = R"({"t":"r","d":{"k":"s","n":)" + std::to_string(i) +
                    R"(,"x":1.50,"v":[1e2,-0.0],"u":"\u00e9"}})";
    sent.push_back(f);
    send_raw(*a, f);
  }
  EXPECT_EQ(b->peer.raw, sent);
  EXPECT_TRUE(c->peer.got.empty());
  a->peer.clear();
  send(*b, {{"t", "r"}, {"d", {{"k", "th"}}}, {"extra", 1}});
  ASSERT_EQ(a->peer.got.size(), 1u);
  EXPECT_EQ(a->peer.got[0], json({{"t", "r"}, {"d", {{"k", "th"}}}}));
  // Off the fast path, what is no payload of the game's goes nowhere, and is not answered.
  b->peer.clear();
  for (const json& d : {json::array({1}), json("s"), json({{"n", 1}}), json({{"k", 5}})})
    send(*b, {{"t", "r"}, {"d", d}, {"extra", 1}});
  EXPECT_EQ(a->peer.got.size(), 1u);
  EXPECT_TRUE(b->peer.got.empty());
}

TEST_F(LobbyTest, LeaveTellsBothSidesAndTheStayerOwnsTheRoom) {
  auto a = hello("Ana");
  auto b = hello("Bia");
  std::string code = pair_up(*a, *b);
  b->peer.clear();
  send(*a, {{"t", "leave"}});
  EXPECT_EQ(a->peer.got.back()["t"], "left");
  ASSERT_EQ(b->peer.got.size(), 2u);
  EXPECT_EQ(b->peer.got[0]["t"], "partner_left");
  json room = b->peer.got[1]["room"];
  EXPECT_EQ(room["owner"], b->id);
  ASSERT_EQ(room["players"].size(), 1u);
  EXPECT_EQ(room["players"][0]["role"], "deliverer");
  // A newcomer takes the free role, so the roles stay different.
  auto c = hello("Caio");
  send(*c, {{"t", "join"}, {"code", code}});
  EXPECT_EQ(c->peer.last("room")["room"]["players"][1]["role"], "pilot");
  send(*b, {{"t", "leave"}});
  send(*c, {{"t", "leave"}});
  EXPECT_EQ(lobby->room_count(), 0u);
}

TEST_F(LobbyTest, DroppedMemberKeepsItsPlaceAndComesBackWithItsToken) {
  auto a = hello("Ana");
  auto b = hello("Bia");
  std::string code = pair_up(*a, *b);
  lobby->detach(b->conn);
  now += std::chrono::seconds(119);
  lobby->sweep();
  auto back = hello("Bia Luz", b->token);  // renamed while away
  EXPECT_EQ(back->id, b->id);
  EXPECT_EQ(back->token, b->token);
  json room = a->peer.last("room")["room"];
  EXPECT_EQ(room["code"], code);
  EXPECT_EQ(room["players"][1]["online"], true);
  EXPECT_EQ(room["players"][1]["name"], "Bia Luz");
  EXPECT_EQ(back->peer.last("room")["room"]["code"], code);

  // A partner that leaves while the other is away is reported on its return, before the room.
  lobby->detach(a->conn);
  send(*back, {{"t", "leave"}});
  auto a_back = hello("Ana", a->token);
  std::vector<std::string> types;
  for (const json& m : a_back->peer.got) types.push_back(m["t"]);
  EXPECT_EQ(types, (std::vector<std::string>{"joined", "partner_left", "room"}));
  EXPECT_EQ(a_back->peer.last("room")["room"]["players"].size(), 1u);
  lobby->detach(a_back->conn);  // told once only
  auto a_again = hello("Ana", a->token);
  EXPECT_TRUE(a_again->peer.of("partner_left").empty());
}

TEST_F(LobbyTest, GraceExpiryRemovesTheMemberAsIfItHadLeft) {
  auto a = hello("Ana");
  auto b = hello("Bia");
  pair_up(*a, *b);
  lobby->detach(b->conn);
  a->peer.clear();
  now += std::chrono::seconds(120);
  lobby->sweep();
  ASSERT_EQ(a->peer.got.size(), 2u);
  EXPECT_EQ(a->peer.got[0]["t"], "partner_left");
  EXPECT_EQ(a->peer.got[1]["room"]["players"].size(), 1u);
  // Its token is forgotten: it comes back as a new player that is in no room.
  auto late = hello("Bia", b->token);
  EXPECT_NE(late->id, b->id);
  EXPECT_EQ(late->peer.got.back()["t"], "left");
  // A room whose members all timed out is gone.
  lobby->detach(a->conn);
  now += std::chrono::seconds(121);
  lobby->sweep();
  EXPECT_EQ(lobby->room_count(), 0u);
}

TEST_F(LobbyTest, SecondConnectionWithTheTokenTakesOverAndTheOldOneIsClosed) {
  auto a = hello("Ana");
  auto b = hello("Bia");
  pair_up(*a, *b);
  auto again = hello("Bia", b->token);
  EXPECT_TRUE(b->peer.closed);
  EXPECT_EQ(again->id, b->id);
  // Until its close is through, the old connection no longer speaks for the player.
  const std::size_t heard = a->peer.got.size();
  for (const char* kind : {"leave", "swap"}) {
    b->peer.clear();
    send(*b, {{"t", kind}});
    EXPECT_EQ(b->peer.last("err")["code"], "no_hello") << kind;
  }
  EXPECT_EQ(a->peer.got.size(), heard);
  lobby->detach(b->conn);  // the old connection's end no longer touches the player
  EXPECT_EQ(a->peer.last("room")["room"]["players"][1]["online"], true);
  a->peer.clear();
  send(*a, {{"t", "r"}, {"d", {{"n", 1}}}});
  EXPECT_EQ(again->peer.last("r")["d"]["n"], 1);
}

TEST_F(LobbyTest, EndCountsOnceFromThePilotAndNamesTheTeam) {
  auto a = hello("Ana");
  auto b = hello("Bia");
  pair_up(*a, *b);
  send(*a, {{"t", "swap"}});  // Bia pilots now
  send(*a, {{"t", "start"}});
  // Changes made during the race move neither its report nor its ranking.
  send(*a, {{"t", "swap"}});
  send(*a, {{"t", "route"}, {"route", 2}});
  trust_claims();
  const long long seed = a->peer.last("start")["seed"];
  json result = {{"route", 0}, {"score", 1500.0}, {"stars", 2}, {"finished", true}};
  json end = {{"t", "end"}, {"result", result}, {"seed", seed}, {"record", "AQ=="}};
  send(*a, end);
  EXPECT_EQ(a->peer.got.back()["t"], "err");  // Ana delivered in this race
  send(*b, end);
  send(*b, end);
  EXPECT_EQ(b->peer.got.back()["t"], "err");  // only once per race
  send(*a, {{"t", "rank"}});
  json rows = a->peer.last("rank")["data"]["0"];
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], json({{"team", "Bia & Ana"}, {"stars", 2}, {"score", 1500}, {"id", 1}}));
}

TEST_F(LobbyTest, AReportWithAnIdIsRankedOnceAndAcknowledgedEveryTime) {
  auto a = hello("Ana");
  auto b = hello("Bia");
  pair_up(*a, *b);
  send(*a, {{"t", "start"}});
  trust_claims();
  const json end = {{"t", "end"},
                    {"id", "e1"},
                    {"result", {{"score", 700}, {"stars", 1}}},
                    {"seed", a->peer.last("start")["seed"]},
                    {"record", "AQ=="}};
  send(*a, end);
  // With the row the run became, by which it can be watched.
  EXPECT_EQ(a->peer.got.back(), json({{"t", "ack"}, {"id", "e1"}, {"run", 1}}));
  // The answer was lost on a dying link: the pilot comes back on a new connection, sends it
  // again, and hears the acknowledgement once more instead of a refusal (without the run: the
  // ranking is not asked again).
  lobby->detach(a->conn);
  auto again = hello("Ana", a->token);
  send(*again, end);
  EXPECT_EQ(again->peer.got.back(), json({{"t", "ack"}, {"id", "e1"}}));
  const json score = {{"t", "score"},         {"id", "s1"},           {"route", 1},
                      {"score", 40},          {"stars", 0},           {"team", "A & B"},
                      {"mode", "solo_pilot"}, {"seed", seed_for(*b)}, {"record", "AQ=="}};
  send(*b, score);
  send(*b, score);
  EXPECT_EQ(b->peer.got.back(), json({{"t", "ack"}, {"id", "s1"}}));
  send(*b, {{"t", "rank"}});
  const json data = b->peer.last("rank")["data"];
  EXPECT_EQ(data["0"].size(), 1u);
  EXPECT_EQ(data["1"].size(), 1u);
  // Without an id a report is ranked as before, and no acknowledgement comes.
  json bare = score;
  bare.erase("id");
  bare["seed"] = seed_for(*b);
  send(*b, bare);
  EXPECT_NE(b->peer.got.back()["t"], "ack");
}

// The client keeps a report until it is settled: a refusal says which report it answers and
// whether sending it again could ever help.
TEST_F(LobbyTest, ARefusedReportNamesItsIdAndWhetherItMayComeAgain) {
  auto a = hello("Ana");
  auto b = hello("Bia");
  pair_up(*a, *b);
  send(*a, {{"t", "start"}});
  const long long seed = a->peer.last("start")["seed"];
  auto end = [&](const std::string& id) {
    return json{{"t", "end"},
                {"id", id},
                {"result", {{"score", 5}, {"stars", 0}}},
                {"seed", seed},
                {"record", "AQ=="}};
  };
  auto score = [&](const std::string& id) {
    return json{{"t", "score"},    {"id", id},        {"route", 0},      {"score", 5},
                {"stars", 0},      {"team", "A & B"}, {"mode", "local"}, {"seed", seed_for(*a)},
                {"record", "AQ=="}};
  };
  const struct {
    Client* who;
    json report;
    const char* code;
    int retry;  // 0: for good
  } cases[] = {
      {b.get(), end("deliverer"), "not_pilot", 0},
      {a.get(), end("no-replay"), "bad_record", 0},
      {a.get(), end("race-over"), "no_race", 0},
      {a.get(), score("second"), "bad_record", 0},
      {a.get(), score("third"), "bad_record", 0},
      // Three reports at once are Ana's allowance; the next one in 3 s.
      {a.get(), score("too-soon"), "reports_too_fast", 3},
  };
  for (const auto& k : cases) {
    send(*k.who, k.report);
    const json err = k.who->peer.got.back();
    EXPECT_EQ(err["t"], "err") << k.report["id"];
    EXPECT_EQ(err["code"], k.code) << k.report["id"];
    EXPECT_EQ(err["id"], k.report["id"]);
    EXPECT_EQ(err.value("retry", 0), k.retry) << k.report["id"];
  }
}

// The ranking could not store a report (its database was unreachable for a moment): the player
// is asked to send it again, and then it is ranked, as what it used up was given back.
TEST_F(LobbyTest, AReportTheRankingCouldNotStoreIsRankedWhenItComesAgain) {
  int commits_to_fail = 0;
  lobby->set_verifier([&](VerifyJob job, std::function<void(Verdict)> done) {
    if (commits_to_fail > 0) {
      --commits_to_fail;
      return done({Verdict::Kind::Ranked, job.score, job.stars, "", false});
    }
    job.keep(job.score, job.stars,
             [done, job](Kept k) { done(Verdict::committed(job.score, job.stars, k)); });
  });
  auto a = hello("Ana");
  auto b = hello("Bia");
  pair_up(*a, *b);
  send(*a, {{"t", "start"}});
  const json online = {{"t", "end"},
                       {"id", "e1"},
                       {"result", {{"score", 700}, {"stars", 1}}},
                       {"seed", a->peer.last("start")["seed"]},
                       {"record", "AQ=="}};
  const json local = {{"t", "score"},    {"id", "s1"},           {"route", 1},
                      {"score", 40},     {"stars", 0},           {"team", "Ana & Redi-riv"},
                      {"mode", "local"}, {"seed", seed_for(*a)}, {"record", "AQ=="}};
  int run = 0;
  for (const json& report : {online, local}) {
    const std::string id = report["id"];
    ++run;
    commits_to_fail = 1;
    send(*a, report);
    const json err = a->peer.got.back();
    EXPECT_EQ(err["t"], "err") << id;
    EXPECT_EQ(err["id"], id);
    EXPECT_GT(err.value("retry", 0), 0) << id;
    now += std::chrono::seconds(10);  // past the report pace and the retry time
    send(*a, report);
    EXPECT_EQ(a->peer.got.back(), json({{"t", "ack"}, {"id", id}, {"run", run}})) << id;
  }
  send(*a, {{"t", "rank"}});
  const json data = a->peer.last("rank")["data"];
  EXPECT_EQ(data["0"].size(), 1u);
  EXPECT_EQ(data["1"].size(), 1u);
  EXPECT_EQ(lobby->reports().ranked, 2u);
}

TEST_F(LobbyTest, AVerdictReachesThePlayerOnTheConnectionItCameBackOn) {
  // Replays that take their time: each verdict comes when the test says.
  std::function<void()> later;
  lobby->set_verifier([&](VerifyJob job, std::function<void(Verdict)> done) {
    later = [done, job] {
      job.keep(job.score, job.stars,
               [done, job](Kept k) { done(Verdict::committed(job.score, job.stars, k)); });
    };
  });
  auto a = hello("Ana");
  const json score = {{"t", "score"},    {"id", "s1"},           {"route", 0},
                      {"score", 5},      {"stars", 0},           {"team", "A & B"},
                      {"mode", "local"}, {"seed", seed_for(*a)}, {"record", "AQ=="}};
  send(*a, score);
  lobby->detach(a->conn);
  auto again = hello("Ana", a->token);
  // Sent again while the first is still being replayed: the verdict will answer both.
  send(*again, score);
  EXPECT_TRUE(again->peer.of("err").empty());
  EXPECT_TRUE(again->peer.of("ack").empty());
  ASSERT_TRUE(later);
  later();
  EXPECT_EQ(again->peer.got.back(), json({{"t", "ack"}, {"id", "s1"}, {"run", 1}}));
  EXPECT_EQ(lobby->reports().ranked, 1u);
}

TEST_F(LobbyTest, RankingKeepsTheBestTwentyByScoreThenStarsThenEarliest) {
  auto a = hello("Ana");
  trust_claims();
  auto score = [&](int route, int pts, int stars, const std::string& team) {
    now += std::chrono::seconds(10);  // past the report limit
    send(*a, {{"t", "score"},
              {"route", route},
              {"score", pts},
              {"stars", stars},
              {"team", team},
              {"mode", "local"},
              {"seed", seed_for(*a)},
              {"record", "AQ=="}});
  };
  score(1, 500, 1, "first");
  score(1, 500, 2, "more stars");
  score(1, 500, 1, "later");
  for (int i = 0; i < 25; ++i) score(1, 100 + i, 0, "filler" + std::to_string(i));
  score(2, 9000, 3, "Ana & Redi-riv");
  send(*a, {{"t", "rank"}});
  json data = a->peer.last("rank")["data"];
  json r1 = data["1"];
  ASSERT_EQ(r1.size(), 20u);
  EXPECT_EQ(r1[0]["team"], "more stars");
  EXPECT_EQ(r1[1]["team"], "first");
  EXPECT_EQ(r1[2]["team"], "later");
  EXPECT_EQ(r1[3]["score"], 124);
  EXPECT_EQ(r1[19]["score"], 108);
  EXPECT_EQ(data["2"][0]["team"], "Ana & Redi-riv");
  EXPECT_EQ(data["0"].size(), 0u);
}

// Any ranked run can be watched: its row's id gives back the record it was ranked with, for as
// long as the row is kept; anything else is refused in the player's words.
TEST_F(LobbyTest, ARankedRowGivesBackItsRecordByItsId) {
  auto a = hello("Ana");
  auto v = hello("Vigia");
  trust_claims();
  auto score = [&](int pts, const std::string& team, const std::string& record) {
    now += std::chrono::seconds(10);
    send(*a, {{"t", "score"},
              {"route", 2},
              {"score", pts},
              {"stars", 1},
              {"team", team},
              {"mode", "local"},
              {"seed", seed_for(*a)},
              {"record", record}});
  };
  score(500, "Ana & Bia", "AQID");
  send(*v, {{"t", "rank"}});
  const json row = v->peer.last("rank")["data"]["2"][0];
  ASSERT_TRUE(row.contains("id"));
  const int id = row["id"];
  send(*v, {{"t", "watch"}, {"id", id}});
  EXPECT_EQ(v->peer.got.back(), json({{"t", "run"}, {"row", row}, {"record", "AQID"}}));

  auto refusal = [&](const json& ask) {
    now += std::chrono::seconds(10);
    v->peer.clear();
    send(*v, ask);
    return v->peer.got.empty() ? std::string() : v->peer.got.back().value("code", "?");
  };
  const char* gone = "run_gone";
  EXPECT_EQ(refusal({{"t", "watch"}, {"id", id + 1000}}), gone);
  EXPECT_EQ(refusal({{"t", "watch"}, {"id", 0}}), "bad_run");
  EXPECT_EQ(refusal({{"t", "watch"}, {"id", "1"}}), "bad_run");
  EXPECT_EQ(refusal({{"t", "watch"}}), "bad_run");
  // Pushed out of the kept rows, a run can no longer be watched.
  for (int i = 0; i < static_cast<int>(RankStore::KEEP); ++i) score(1000 + i, "filler", "AQ==");
  EXPECT_EQ(refusal({{"t", "watch"}, {"id", id}}), gone);
  // Without a hello nobody is paced, so nobody is served.
  Client anon;
  anon.conn = lobby->attach(&anon.peer);
  send(anon, {{"t", "watch"}, {"id", id}});
  EXPECT_EQ(anon.peer.got.back()["code"], "no_hello");
}

TEST_F(LobbyTest, RecordsAreHandedOutAtAPace) {
  auto a = hello("Ana");
  trust_claims();
  send(*a, {{"t", "score"},
            {"route", 0},
            {"score", 5},
            {"stars", 0},
            {"team", "A"},
            {"mode", "local"},
            {"seed", seed_for(*a)},
            {"record", "AQ=="}});
  send(*a, {{"t", "rank"}});
  const json ask = {{"t", "watch"}, {"id", a->peer.last("rank")["data"]["0"][0]["id"]}};
  for (int i = 0; i < tavro::protocol::WATCH_BURST; ++i) send(*a, ask);
  EXPECT_EQ(a->peer.of("run").size(), static_cast<std::size_t>(tavro::protocol::WATCH_BURST));
  send(*a, ask);
  EXPECT_EQ(a->peer.got.back()["code"], "watches_too_fast");
  now += std::chrono::seconds(tavro::protocol::WATCH_EVERY_S);
  send(*a, ask);
  EXPECT_EQ(a->peer.got.back()["t"], "run");
}

TEST(LobbyLimits, PlayersBeyondTheCapAreRefusedUntilAbsentOnesExpire) {
  LobbyOptions opt;
  opt.log = false;
  opt.max_players = 2;
  opt.grace = std::chrono::seconds(10);
  Clock::time_point now{};
  Lobby lobby(nullptr, opt, [&] { return now; });
  RecordingPeer p[3];
  Lobby::ConnId c[3];
  for (int i = 0; i < 3; ++i) {
    c[i] = lobby.attach(&p[i]);
    lobby.handle(c[i], R"({"t":"hello","name":"x","token":""})");
  }
  EXPECT_EQ(p[2].got.back()["t"], "err");
  EXPECT_TRUE(p[2].finished);  // so the client comes back with a fresh hello
  lobby.detach(c[0]);
  now += std::chrono::seconds(10);
  lobby.sweep();
  lobby.handle(c[2], R"({"t":"hello","name":"x","token":""})");
  EXPECT_EQ(p[2].got.back()["t"], "joined");
}

TEST_F(LobbyTest, ReportsFromOneConnectionAreRateLimited) {
  auto a = hello("Ana");
  trust_claims();
  json s = {{"t", "score"}, {"route", 0},           {"score", 5}, {"stars", 0},
            {"team", "x"},  {"mode", "solo_pilot"}, {"seed", 1},  {"record", "AQ=="}};
  // Whether the report was refused.
  auto refused = [&] {
    s["seed"] = seed_for(*a);
    a->peer.clear();
    send(*a, s);
    return !a->peer.of("err").empty();
  };
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(refused()) << i;
  EXPECT_TRUE(refused());
  now += std::chrono::seconds(3);
  EXPECT_FALSE(refused());
}

// Seeds never repeat: not from one lobby, not from two relays sharing a ranking, not after a
// restart (each takes blocks of its own from the ranking's store), and none falls where seeds
// were drawn before they were issued once each.
TEST_F(LobbyTest, SeedsAreNeverHandedOutTwiceAcrossInstancesAndRestarts) {
  std::set<tavro::protocol::Seed> seen;
  std::size_t drawn = 0;
  auto draw = [&](SeedIssue& issue, int n) {
    for (int i = 0; i < n; ++i) {
      const auto seed = issue.next();
      ASSERT_TRUE(seed);
      ASSERT_GT(*seed, 1000000);
      ASSERT_LE(*seed, tavro::protocol::SEED_MAX);
      seen.insert(*seed);
      ++drawn;
    }
  };
  auto reserve = [this] { return store->reserve_seed_block(); };
  {
    SeedIssue one(reserve), two(reserve);
    // Past a block's end on both, taking turns.
    for (int round = 0; round < 3; ++round) {
      draw(one, static_cast<int>(SeedIssue::BLOCK / 2) + 1);
      draw(two, static_cast<int>(SeedIssue::BLOCK / 2) + 1);
    }
  }
  SeedIssue after_restart(reserve);
  draw(after_restart, 1000);
  SeedIssue alone;  // a lobby without a ranking counts its own blocks
  draw(alone, static_cast<int>(SeedIssue::BLOCK) + 1);
  EXPECT_EQ(seen.size(), drawn);
}

// A top run copied from the ranking: its record names its seed, which is nobody else's to
// report on, and no one is ever handed it again.
TEST_F(LobbyTest, ARankedRunCopiedUnderAnotherTeamIsNotRanked) {
  auto a = hello("Ana");
  const long long seed = seed_for(*a);
  tavro::BotRace race(1, seed, 2.0);
  const tavro::RaceResult res = race.run();
  const std::string record = tavro::record_to_text(race.sim().record);
  auto score = [&](const std::string& team, long long s, const std::string& id) {
    return json{{"t", "score"},         {"id", id},           {"route", 1},
                {"score", res.score},   {"stars", res.stars}, {"team", team},
                {"mode", "solo_pilot"}, {"seed", s},          {"record", record}};
  };
  send(*a, score("Ana & Redi-riv", seed, "a1"));
  ASSERT_EQ(a->peer.got.back(), json({{"t", "ack"}, {"id", "a1"}, {"run", 1}}));
  auto thief = hello("Zeca");
  send(*thief, {{"t", "rank"}});
  send(*thief, {{"t", "watch"}, {"id", thief->peer.last("rank")["data"]["1"][0]["id"]}});
  const tavro::RecordDecode copied =
      tavro::record_from_text(thief->peer.last("run")["record"].get<std::string>());
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied.record.seed, seed);
  // Seeds asked for at the pace allowed, for as long as the test cares to: never that one.
  for (int i = 0; i < 200; ++i) {
    now += std::chrono::seconds(tavro::protocol::SEED_EVERY_S);
    EXPECT_NE(seed_for(*thief), seed);
  }
  send(*thief, score("Zeca & Redi-riv", seed, "z1"));
  EXPECT_EQ(thief->peer.got.back()["code"], "wrong_seed");
  send(*a, score("Ana & Redi-riv", seed, "a2"));  // nor by its own player, under another id
  EXPECT_EQ(a->peer.got.back()["code"], "wrong_seed");
  send(*a, {{"t", "rank"}});
  EXPECT_EQ(a->peer.last("rank")["data"]["1"].size(), 1u);
}

// A report that comes sooner after its seed (local) or its race's start (online) than the race
// it records takes to play is refused; the same race reported once it could have been played
// is ranked.
TEST_F(LobbyTest, AReportSoonerThanItsRaceCouldBePlayedIsRefused) {
  const auto allowance = std::chrono::seconds(5);  // the lobby's default
  auto a = hello("Ana");
  auto b = hello("Bia");
  auto c = hello("Caio");
  pair_up(*b, *c);
  struct Race {
    json report;
    std::chrono::milliseconds takes;
  };
  // A whole race of the bots on a seed handed out (or started) now, as its report.
  auto local = [&](const std::string& id) {
    const long long seed = seed_for(*a);
    tavro::BotRace race(1, seed);
    const tavro::RaceResult res = race.run();
    return Race{{{"t", "score"},
                 {"id", id},
                 {"route", 1},
                 {"score", res.score},
                 {"stars", res.stars},
                 {"team", "Ana & Redi-riv"},
                 {"mode", "solo_pilot"},
                 {"seed", seed},
                 {"record", tavro::record_to_text(race.sim().record)}},
                std::chrono::milliseconds(race.sim().record.pilot.size() * 1000 / 60)};
  };
  auto online = [&](const std::string& id) {
    send(*b, {{"t", "start"}});
    const long long seed = b->peer.last("start")["seed"];
    tavro::BotRace race(0, seed);
    const tavro::RaceResult res = race.run();
    return Race{{{"t", "end"},
                 {"id", id},
                 {"result", {{"score", res.score}, {"stars", res.stars}}},
                 {"seed", seed},
                 {"record", tavro::record_to_text(race.sim().record)}},
                std::chrono::milliseconds(race.sim().record.pilot.size() * 1000 / 60)};
  };
  const struct {
    const char* what;
    Client* who;
    std::function<Race(const std::string&)> race;
  } cases[] = {{"a local race", a.get(), local}, {"an online race", b.get(), online}};
  for (const auto& k : cases) {
    Race soon = k.race(std::string(k.what) + " too soon");
    ASSERT_GT(soon.takes, std::chrono::seconds(30)) << k.what;
    now += soon.takes - allowance - std::chrono::seconds(1);
    send(*k.who, soon.report);
    EXPECT_EQ(k.who->peer.got.back()["code"], "too_soon") << k.what;
    EXPECT_EQ(k.who->peer.got.back().value("retry", 0), 0) << k.what;
    Race in_time = k.race(std::string(k.what) + " in time");
    now += in_time.takes - allowance + std::chrono::seconds(1);
    send(*k.who, in_time.report);
    const json& ack = k.who->peer.got.back();
    EXPECT_EQ(ack["t"], "ack") << k.what;
    EXPECT_EQ(ack["id"], in_time.report["id"]) << k.what;
  }
  send(*a, {{"t", "rank"}});
  EXPECT_EQ(a->peer.last("rank")["data"]["0"].size(), 1u);
  EXPECT_EQ(a->peer.last("rank")["data"]["1"].size(), 1u);
}

// Seeds are paced per player (reconnecting buys nothing) and per address (many players on one
// address do not add up to a flood); a refusal says when to ask again.
TEST_F(LobbyTest, SeedsArePacedPerPlayerAndPerAddress) {
  LobbyOptions opt;
  opt.log = false;
  opt.address_seeds_burst = 10;
  opt.address_seed_every = std::chrono::seconds(1);
  lobby = std::make_unique<Lobby>(store.get(), opt, [this] { return now; });
  auto player_at = [&](const std::string& address, const std::string& token = "") {
    auto cl = std::make_unique<Client>();
    cl->conn = lobby->attach(&cl->peer, address + ":4000");
    send(*cl, {{"t", "hello"}, {"name", "x"}, {"token", token}});
    cl->token = cl->peer.last("joined")["token"];
    return cl;
  };
  auto ask = [&](Client& cl) {
    send(cl, {{"t", "seed"}});
    return cl.peer.got.back();
  };
  auto ana = player_at("203.0.113.7");
  for (int i = 0; i < tavro::protocol::SEED_BURST; ++i) EXPECT_EQ(ask(*ana)["t"], "seed") << i;
  json no = ask(*ana);
  EXPECT_EQ(no, json({{"t", "err"}, {"code", "seeds_too_fast"}, {"retry", 10}}));
  // Back on a new connection, the same player: no fresh allowance.
  lobby->detach(ana->conn);
  auto again = player_at("203.0.113.7", ana->token);
  EXPECT_EQ(ask(*again)["code"], "seeds_too_fast");
  // Others on that address share what is left of its allowance; another address has its own.
  auto bia = player_at("203.0.113.7");
  EXPECT_EQ(ask(*bia)["t"], "seed");
  EXPECT_EQ(ask(*bia)["t"], "seed");
  EXPECT_EQ(ask(*bia), json({{"t", "err"}, {"code", "seeds_too_fast"}, {"retry", 1}}));
  auto caio = player_at("198.51.100.2");
  EXPECT_EQ(ask(*caio)["t"], "seed");
  now += std::chrono::seconds(1);
  EXPECT_EQ(ask(*bia)["t"], "seed");
  now += std::chrono::seconds(tavro::protocol::SEED_EVERY_S);
  EXPECT_EQ(ask(*again)["t"], "seed");
}

// The relay ranks what the race's record replays to, never the claim: a genuine report is ranked,
// and a forged claim, a touched record, another race's record or an online race reported with a
// seed the room did not start are refused, counted, and rank nothing.
TEST_F(LobbyTest, ReportsAreRankedByTheirReplay) {
  relay::Metrics metrics;
  lobby->set_metrics(&metrics);
  // A refusal reason's count as the operator's scrape shows it.
  auto refusals = [&](const std::string& reason) {
    std::smatch m;
    const std::string text = metrics.text({});
    const std::regex line("tavro_relay_refusals_total\\{reason=\"" + reason + "\"\\} (\\d+)");
    return std::regex_search(text, m, line) ? std::stoi(m[1]) : -1;
  };
  auto a = hello("Ana");
  struct Raced {
    long long seed;
    tavro::RaceResult res;
    std::string text;
  };
  // A race on a seed handed out to Ana.
  auto raced = [&] {
    const long long seed = seed_for(*a);
    tavro::BotRace race(1, seed);
    const tavro::RaceResult res = race.run();
    return Raced{seed, res, tavro::record_to_text(race.sim().record)};
  };
  // Each report comes as long after its seed as a whole race takes.
  auto report = [&](int pts, int stars, long long seed, const std::string& record) {
    now += std::chrono::minutes(3);
    a->peer.clear();
    send(*a, {{"t", "score"},
              {"route", 1},
              {"score", pts},
              {"stars", stars},
              {"team", "A"},
              {"mode", "solo_pilot"},
              {"seed", seed},
              {"record", record}});
    return a->peer.got.empty() ? std::string() : a->peer.got.back().value("code", "");
  };
  // One letter of the record changed, where the change shows: a letter that only moves bits the
  // decoder ignores, or a throw's last sixteenth that misses nothing, would leave a record that
  // truly gives the claimed result (and is rightly ranked). So the first letter from the middle
  // whose change makes a record that does not decode, or that replays to another result.
  auto touched = [](const std::string& text, const tavro::RaceResult& claim) {
    for (std::size_t k = 0; k < text.size(); ++k) {
      const std::size_t at = (text.size() / 2 + k) % text.size();
      if (text[at] == '=') continue;
      std::string t = text;
      t[at] = t[at] == 'A' ? 'B' : 'A';
      const tavro::RecordDecode d = tavro::record_from_text(t);
      if (!d) return t;
      tavro::RecordPlayer play(d.record);
      while (play.step()) {
      }
      const tavro::RaceResult r = play.sim().result();
      if (play.error != tavro::ReplayError::None || r.score != claim.score ||
          r.stars != claim.stars)
        return t;
    }
    ADD_FAILURE() << "no letter of the record changes its result";
    return text;
  };
  const Raced twice = raced();
  const Raced late = raced();
  const std::string used_twice = report(twice.res.score, twice.res.stars, twice.seed, twice.text);
  now += std::chrono::seconds(tavro::protocol::SEED_LIFE_S + 1);
  // Each case races on a seed of its own just before it reports.
  Raced x = raced();
  const std::string e_score = report(x.res.score + 10, x.res.stars, x.seed, x.text);
  x = raced();
  const std::string e_stars = report(x.res.score, 3 - (x.res.stars == 3), x.seed, x.text);
  x = raced();
  const std::string e_touched = report(x.res.score, x.res.stars, x.seed, touched(x.text, x.res));
  x = raced();
  const Raced other = raced();
  const std::string e_other = report(x.res.score, x.res.stars, other.seed, x.text);
  x = raced();
  const std::string e_cut =
      report(x.res.score, x.res.stars, x.seed, x.text.substr(0, x.text.size() - 8));
  x = raced();
  const std::string e_none = report(x.res.score, x.res.stars, x.seed, "AQ==");
  const Raced fresh = raced();
  const struct {
    const char* what;
    std::string err;
  } refused[] = {
      {"a higher score", e_score},
      {"more stars", e_stars},
      {"a touched record", e_touched},
      {"another seed's record", e_other},
      {"a record cut short", e_cut},
      {"no record at all", e_none},
      {"a seed used twice", report(twice.res.score, twice.res.stars, twice.seed, twice.text)},
      {"a seed too old", report(late.res.score, late.res.stars, late.seed, late.text)},
      {"a seed never handed out",
       report(fresh.res.score, fresh.res.stars, fresh.seed % 1000000 + 1, fresh.text)},
  };
  EXPECT_EQ(used_twice, "");
  for (const auto& x : refused) EXPECT_FALSE(x.err.empty()) << x.what;
  EXPECT_EQ(refused[0].err, "result_mismatch");
  EXPECT_EQ(refused[1].err, "result_mismatch");
  EXPECT_EQ(refused[7].err, "wrong_seed");
  EXPECT_EQ(lobby->reports().refused, std::size(refused));
  EXPECT_EQ(lobby->reports().ranked, 1u);  // the first report of `twice`
  // Claims, records and seeds each counted under their own reason.
  EXPECT_GE(refusals("result_mismatch"), 2);
  EXPECT_EQ(refusals("result_mismatch") + refusals("bad_record"), 6);
  EXPECT_EQ(refusals("bad_seed"), 3);
  send(*a, {{"t", "rank"}});
  ASSERT_EQ(a->peer.last("rank")["data"]["1"].size(), 1u);
  EXPECT_EQ(a->peer.last("rank")["data"]["1"][0]["score"], twice.res.score);

  EXPECT_EQ(report(fresh.res.score, fresh.res.stars, fresh.seed, fresh.text), "");
  EXPECT_EQ(lobby->reports().ranked, 2u);

  // Online: the room's "start" seed, and nothing else.
  auto b = hello("Bia");
  auto c = hello("Caio");
  pair_up(*b, *c);
  send(*b, {{"t", "start"}});
  const long long seed = b->peer.last("start")["seed"];
  const long long wrong = seed == 12 ? 13 : 12;
  tavro::BotRace online(0, seed);
  const tavro::RaceResult ores = online.run();
  json end = {{"t", "end"},
              {"result", {{"score", ores.score}, {"stars", ores.stars}}},
              {"seed", wrong},
              {"record", tavro::record_to_text(online.sim().record)}};
  send(*b, end);
  EXPECT_EQ(b->peer.got.back()["code"], "wrong_seed");
  EXPECT_EQ(refusals("bad_seed"), 4);
  send(*b, {{"t", "start"}});
  end["seed"] = b->peer.last("start")["seed"];
  send(*b, end);  // a new race: the old race's record is not this one's
  EXPECT_EQ(b->peer.got.back()["t"], "err");
  const long long seed2 = b->peer.last("start")["seed"];
  send(*b, {{"t", "start"}});
  const long long seed3 = b->peer.last("start")["seed"];
  tavro::BotRace third(0, seed3);
  const tavro::RaceResult tres = third.run();
  end = {{"t", "end"},
         {"result", {{"score", tres.score}, {"stars", tres.stars}}},
         {"seed", seed3},
         {"record", tavro::record_to_text(third.sim().record)}};
  b->peer.clear();
  now += std::chrono::minutes(3);
  send(*b, end);
  EXPECT_TRUE(b->peer.of("err").empty()) << seed2;
  send(*b, {{"t", "rank"}});
  EXPECT_EQ(b->peer.last("rank")["data"]["0"][0]["score"], tres.score);
  EXPECT_EQ(b->peer.last("rank")["data"]["0"][0]["team"], "Bia & Caio");
  lobby->set_metrics(nullptr);
}

}  // namespace
}  // namespace relay
