// Rooms kept in the relay's file: a lobby made again on the same store (a relay restarted after
// being killed) takes its players and rooms back, a race in progress is reported as if nothing
// had happened, and the file never holds a token.

#include "room_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "lobby.h"
#include "rank_store.h"
#include "support/recording_peer.h"

namespace relay {
namespace {

using nlohmann::json;
using testing::RecordingPeer;

class RestartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A parameterised test's name has a slash in it.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    _db = std::filesystem::temp_directory_path() /
          ("room_store_test_" + std::to_string(::getpid()) + "_" + name + ".db");
    remove_db();
    std::string err;
    ranks = RankStore::open(_db.string(), err);
    ASSERT_TRUE(ranks) << err;
    start_relay();
  }
  void TearDown() override {
    lobby.reset();
    rooms.reset();
    ranks.reset();
    remove_db();
  }
  void remove_db() {
    for (const char* ext : {"", "-wal", "-shm"}) std::filesystem::remove(_db.string() + ext);
  }

  // A relay's lobby on the file, taking back what it holds.
  void start_relay() {
    std::string err;
    rooms = SqliteRoomStore::open(_db.string(), err);
    ASSERT_TRUE(rooms) << err;
    LobbyOptions opt;
    opt.grace = std::chrono::seconds(30);
    opt.log = false;
    lobby = std::make_unique<Lobby>(ranks.get(), opt, [this] { return now; });
    lobby->set_room_store(rooms.get());
    lobby->set_verifier([](VerifyJob job, std::function<void(Verdict)> done) {
      if (!job.keep) return done({Verdict::Kind::Ranked, job.score, job.stars, "", true});
      job.keep(job.score, job.stars,
               [job, done](Kept k) { done(Verdict::committed(job.score, job.stars, k)); });
    });
    lobby->restore();
  }
  // The process dies: nothing is said to anyone, and only what reached the file is left.
  void kill_and_restart() {
    rooms->flush();
    lobby.reset();
    rooms.reset();
    now += std::chrono::seconds(3);
    start_relay();
  }

  struct Client {
    RecordingPeer peer;
    Lobby::ConnId conn = 0;
    PlayerId id = 0;
    std::string token;
  };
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

  std::string file_bytes() const {
    std::string all;
    for (const char* ext : {"", "-wal"}) {
      std::ifstream in(_db.string() + ext, std::ios::binary);
      std::stringstream s;
      s << in.rdbuf();
      all += s.str();
    }
    return all;
  }

  Clock::time_point now{};
  std::unique_ptr<RankStore> ranks;
  std::unique_ptr<SqliteRoomStore> rooms;
  std::unique_ptr<Lobby> lobby;

 private:
  std::filesystem::path _db;
};

TEST_F(RestartTest, ARaceInProgressGoesOnAfterARestartAndIsRankedOnce) {
  auto a = hello("Ana");
  auto b = hello("Bia");
  send(*a, {{"t", "create"}});
  const std::string code = a->peer.last("room")["room"]["code"];
  send(*b, {{"t", "join"}, {"code", code}});
  send(*a, {{"t", "route"}, {"route", 2}});
  send(*a, {{"t", "swap"}});  // Bia pilots
  send(*a, {{"t", "start"}});
  const long long seed = a->peer.last("start")["seed"];
  kill_and_restart();

  // The first one back sees its room as it was, its partner away.
  auto b2 = hello("Bia", b->token);
  EXPECT_EQ(b2->id, b->id);
  EXPECT_EQ(b2->token, b->token);
  json room = b2->peer.last("room")["room"];
  EXPECT_EQ(room["code"], code);
  EXPECT_EQ(room["route"], 2);
  EXPECT_EQ(room["owner"], a->id);
  ASSERT_EQ(room["players"].size(), 2u);
  EXPECT_EQ(room["players"][0],
            json({{"id", a->id}, {"name", "Ana"}, {"role", "deliverer"}, {"online", false}}));
  EXPECT_EQ(room["players"][1]["role"], "pilot");
  auto a2 = hello("Ana", a->token);
  EXPECT_EQ(b2->peer.last("room")["room"]["players"][0]["online"], true);
  // Race traffic flows again, and the race's end is taken from its pilot with its seed.
  send(*a2, {{"t", "r"}, {"d", {{"k", "s"}}}});
  EXPECT_EQ(b2->peer.last("r")["d"]["k"], "s");
  const json end = {{"t", "end"},
                    {"id", "e1"},
                    {"result", {{"score", 900}, {"stars", 2}}},
                    {"seed", seed},
                    {"record", "AQ=="}};
  send(*b2, end);
  EXPECT_EQ(b2->peer.got.back(), json({{"t", "ack"}, {"id", "e1"}, {"run", 1}}));
  // Restarted once more after the report: the race is over, and a repeat is only acknowledged.
  kill_and_restart();
  auto b3 = hello("Bia", b->token);
  send(*b3, end);
  EXPECT_EQ(b3->peer.got.back(), json({{"t", "ack"}, {"id", "e1"}}));
  send(*b3, {{"t", "rank"}});
  const json rows = b3->peer.last("rank")["data"]["2"];
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["team"], "Bia & Ana");
  // New players are told apart from the restored ones.
  auto c = hello("Cris");
  EXPECT_NE(c->id, a->id);
  EXPECT_NE(c->id, b->id);
}

// A local race's result kept by the client while the relay restarted: its seed was written with
// the player, so the report still counts, once.
TEST_F(RestartTest, ASeedHandedOutBeforeARestartStillRanksItsRaceOnce) {
  auto a = hello("Ana");
  send(*a, {{"t", "seed"}});
  const long long seed = a->peer.last("seed")["seed"];
  kill_and_restart();
  auto a2 = hello("Ana", a->token);
  json score = {{"t", "score"},         {"id", "s1"},   {"route", 1},
                {"score", 40},          {"stars", 0},   {"team", "Ana"},
                {"mode", "solo_pilot"}, {"seed", seed}, {"record", "AQ=="}};
  send(*a2, score);
  EXPECT_EQ(a2->peer.got.back(), json({{"t", "ack"}, {"id", "s1"}, {"run", 1}}));
  // Used up, and still used up after another restart.
  kill_and_restart();
  auto a3 = hello("Ana", a->token);
  score["id"] = "s2";
  send(*a3, score);
  EXPECT_EQ(a3->peer.got.back()["t"], "err");
  EXPECT_EQ(a3->peer.got.back()["id"], "s2");
}

// Two reports in flight, one of an online race and one of a local race, when the relay dies:
// `commit` says whether their ranking's commit happened before the death (the lobby never heard
// it) or not (the replay was still running). Either way the reports sent again after the
// restart are settled as if nothing had happened, and each race is ranked once; a copy of a race
// under another id finds it ranked.
class CrashInFlight : public RestartTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CrashInFlight, EachRaceIsRankedOnceWhateverTheCrashCaught) {
  const bool committed = GetParam();
  auto a = hello("Ana");
  auto b = hello("Bia");
  send(*a, {{"t", "create"}});
  send(*b, {{"t", "join"}, {"code", a->peer.last("room")["room"]["code"]}});
  send(*a, {{"t", "start"}});
  const long long race_seed = a->peer.last("start")["seed"];
  send(*b, {{"t", "seed"}});
  const long long local_seed = b->peer.last("seed")["seed"];
  // The replays the dying relay was running: each committed or not, never answered.
  lobby->set_verifier([committed](VerifyJob job, std::function<void(Verdict)>) {
    if (committed) job.keep(job.score, job.stars, [](Kept) {});
  });
  json end = {{"t", "end"},
              {"id", "e1"},
              {"result", {{"score", 900}, {"stars", 2}}},
              {"seed", race_seed},
              {"record", "AQ=="}};
  json score = {{"t", "score"},         {"id", "s1"},         {"route", 1},
                {"score", 40},          {"stars", 0},         {"team", "Bia & Redi-riv"},
                {"mode", "solo_pilot"}, {"seed", local_seed}, {"record", "AQ=="}};
  send(*a, end);
  send(*b, score);
  EXPECT_TRUE(a->peer.of("ack").empty() && a->peer.of("err").empty());
  kill_and_restart();

  auto a2 = hello("Ana", a->token);
  auto b2 = hello("Bia", b->token);
  for (auto [who, report] : {std::pair{a2.get(), end}, std::pair{b2.get(), score}}) {
    send(*who, report);
    // An ack names the row only the first time: before the crash, or now.
    const json& ack = who->peer.got.back();
    EXPECT_EQ(ack["t"], "ack") << report["t"] << (committed ? " committed" : " in flight");
    EXPECT_EQ(ack["id"], report["id"]);
    EXPECT_EQ(ack.contains("run"), !committed);
    // The same race under another id, and another team: ranked already, or over.
    report["id"] = "copy";
    if (report["t"] == "score") report["team"] = "Zeca & Redi-riv";
    send(*who, report);
    EXPECT_EQ(who->peer.got.back()["t"], "err") << report["t"];
  }
  send(*a2, {{"t", "rank"}});
  const json data = a2->peer.last("rank")["data"];
  EXPECT_EQ(data["0"].size(), 1u);
  EXPECT_EQ(data["1"].size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(BeforeOrAfterTheCommit, CrashInFlight, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Committed" : "InFlight"; });

TEST_F(RestartTest, MembersNotBackWithinTheGraceAreTimedOutAndForgotten) {
  auto a = hello("Ana");
  auto b = hello("Bia");
  send(*a, {{"t", "create"}});
  const std::string code = a->peer.last("room")["room"]["code"];
  send(*b, {{"t", "join"}, {"code", code}});
  kill_and_restart();
  auto a2 = hello("Ana", a->token);
  a2->peer.clear();
  now += std::chrono::seconds(29);
  lobby->sweep();
  EXPECT_TRUE(a2->peer.got.empty());
  now += std::chrono::seconds(1);
  lobby->sweep();
  EXPECT_FALSE(a2->peer.of("partner_left").empty());
  EXPECT_EQ(a2->peer.last("room")["room"]["players"].size(), 1u);
  // What timed out is gone from the store too: after another restart Bia is a stranger.
  kill_and_restart();
  auto late = hello("Bia", b->token);
  EXPECT_NE(late->token, b->token);
  EXPECT_EQ(late->peer.got.back()["t"], "left");
  auto a3 = hello("Ana", a->token);
  EXPECT_EQ(a3->peer.last("room")["room"]["players"].size(), 1u);
  EXPECT_EQ(lobby->room_count(), 1u);
}

TEST_F(RestartTest, RoomsLeftAndClosedStayGoneAndNoTokenIsWritten) {
  auto a = hello("Ana");
  auto b = hello("Bia");
  send(*a, {{"t", "create"}});
  send(*b, {{"t", "join"}, {"code", a->peer.last("room")["room"]["code"]}});
  send(*a, {{"t", "leave"}});
  send(*b, {{"t", "leave"}});
  rooms->flush();
  const std::string bytes = file_bytes();
  EXPECT_EQ(bytes.find(a->token), std::string::npos);
  EXPECT_EQ(bytes.find(b->token), std::string::npos);
  EXPECT_NE(bytes.find(token_hash(a->token)), std::string::npos);
  kill_and_restart();
  EXPECT_EQ(lobby->room_count(), 0u);
  auto a2 = hello("Ana", a->token);
  EXPECT_EQ(a2->id, a->id);
  EXPECT_TRUE(a2->peer.of("room").empty());
}

TEST(RoomRecords, ReadBackExactlyAndRefuseWhatIsNotOne) {
  StoredRoom r{"ABCD",
               7,
               1,
               {{7, tavro::protocol::Role::Deliverer}, {9, tavro::protocol::Role::Pilot}},
               true,
               2,
               9,
               7,
               tavro::protocol::SEED_MAX,
               1'700'000'000'000};
  auto back = decode_room(encode_room(r));
  ASSERT_TRUE(back);
  EXPECT_EQ(encode_room(*back), encode_room(r));
  StoredPlayer p{7,
                 "Ana Luz",
                 token_hash("t"),
                 "ABCD",
                 true,
                 "i1",
                 false,
                 {{4242, 1799, 1'700'000'000'000}, {tavro::protocol::SEED_MAX, 0, 0}}};
  auto pb = decode_player(encode_player(p));
  ASSERT_TRUE(pb);
  EXPECT_EQ(encode_player(*pb), encode_player(p));

  const json room = json::parse(encode_room(r));
  const std::vector<std::pair<const char*, json>> bad_rooms = {
      {"code", "abcd"},
      {"code", "ABCDE"},
      {"route", 3},
      {"route", -1},
      {"owner", "7"},
      {"members", json::array()},
      {"race_seed", tavro::protocol::SEED_MAX + 1},
      {"race_seed", -5},
      {"race_at", -1},
      {"race_at", "soon"},
      {"racing", 1},
      {"members", json::array({{{"id", 0}, {"pilot", true}}})},
      {"members", json::array({1, 2, 3})},
  };
  for (const auto& [key, value] : bad_rooms) {
    json j = room;
    j[key] = value;
    EXPECT_FALSE(decode_room(j.dump())) << key << " " << value;
  }
  const json player = json::parse(encode_player(p));
  const std::vector<std::pair<const char*, json>> bad_players = {
      {"name", ""},
      {"name", "bad\x01"},
      {"token_hash", "abc"},
      {"room", "AB"},
      {"id", 0},
      {"seeds", json::array({{0, 10}})},
      {"seeds", json::array({{5, 1800 + 1}})},
      {"seeds", json::array({{5}})},
      {"seeds", json::array({{5, 10, 1, 2}})},
      {"seeds", json::array({{5, 10, -1}})},
      {"seeds", json::array({{tavro::protocol::SEED_MAX + 1, 10}})},
      {"seeds", json::array({{5, 10}, {6, 10}, {7, 10}, {8, 10}, {9, 10}})},
      {"seeds", json::array({{(int64_t{1} << 60) + 5, 10}})},  // no seed 5
      {"seeds", json::array({{5, (int64_t{1} << 32) + 10}})},
  };
  for (const auto& [key, value] : bad_players) {
    json j = player;
    j[key] = value;
    EXPECT_FALSE(decode_player(j.dump())) << key << " " << value;
  }
  // A record another instance (or anyone who can write to the shared store) left: brackets
  // nested a hundred thousand deep, or a long list of small values, is refused before it is
  // built.
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  std::string many = "[";
  for (int i = 0; i < 100'000; ++i) many += i ? ",{}" : "{}";
  many += "]";
  for (const std::string& v : {deep, many}) {
    std::string text = encode_room(r);
    text.insert(text.size() - 1, R"(,"extra":)" + v);
    EXPECT_FALSE(decode_room(text));
    text = encode_player(p);
    text.insert(text.size() - 1, R"(,"extra":)" + v);
    EXPECT_FALSE(decode_player(text));
  }
  // A record written before seeds were kept reads back with none; one written before the
  // moment each was handed out was kept, with its seeds' lives alone.
  json old = player;
  old.erase("seeds");
  ASSERT_TRUE(decode_player(old.dump()));
  EXPECT_TRUE(decode_player(old.dump())->seeds.empty());
  old["seeds"] = json::array({{999999, 600}});
  ASSERT_TRUE(decode_player(old.dump()));
  EXPECT_EQ(decode_player(old.dump())->seeds, (std::vector<StoredSeed>{{999999, 600, 0}}));
  // A room written before its race's start was kept does not say when it was.
  json old_room = room;
  old_room.erase("race_at");
  old_room["race_seed"] = 1000000;
  ASSERT_TRUE(decode_room(old_room.dump()));
  EXPECT_EQ(decode_room(old_room.dump())->race_at_ms, 0);
  for (const char* text : {"", "[]", "{", "null"}) {
    EXPECT_FALSE(decode_room(text)) << text;
    EXPECT_FALSE(decode_player(text)) << text;
  }
}

}  // namespace
}  // namespace relay
