// The relay protocol's codec: what decodes and what does not, in both directions, and that every
// record survives the trip through a frame.

#include "protocol/codec.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tavro::protocol {
namespace {

// One row of the decode tables: a frame as it would arrive, and the verdict its decoder must give.
// The same type serves both directions and the limits test, so a rule added to the codec usually
// means one more row and no new test code.
struct Case {
  // Printed when the row fails, since many frames differ by a single character.
  const char* why;
  // Owned text and not a literal, because many rows are built at run time from a length limit or
  // from an edited room.
  std::string frame;
  // None means accepted. Malformed is for text that is no JSON object, has a "t" that is no
  // string, or breaks a limit of size, count or depth. UnknownKind is for an object whose "t" is
  // absent or not a kind of that direction. BadFields is for a known kind with a wrong or missing
  // field.
  Fault fault;
};

// The valid room from which the bad ones are made, each with one edit. The texts the rows replace
// ("ABCD", "owner":3, "route":1, "deliverer", false, "Ana" and the closing "]}") each occur once
// here, so with() hits the intended place. Keep that so when changing it: a second "false" earlier
// in the text would move an edit to another member.
const std::string ROOM_OK = R"({"code":"ABCD","owner":3,"route":1,"players":[)"
                            R"({"id":3,"name":"Bia","role":"pilot","online":true},)"
                            R"({"id":7,"name":"Ana","role":"deliverer","online":false}]})";

// The pieces one after the other (GCC 12 warns falsely on chains of string `+`).
std::string cat(std::initializer_list<std::string_view> parts) {
  // The parts are only views, but temporaries such as std::string(100, '[') live until the end of
  // the full expression holding the call, and the result is a copy of its own.
  std::string out;
  for (std::string_view p : parts) out.append(p);
  return out;
}

// Replaces the first `from` in `s` by `to`.
std::string with(std::string s, const std::string& from, const std::string& to) {
  // Only the first match counts, so `from` must be long enough to name one place: "\"Ana\"" goes
  // in with its quotes, and its replacement must bring its own.
  const auto at = s.find(from);
  // Without this check a mistyped `from` would be hard to trace: replace() at npos throws
  // std::out_of_range, which says nothing of the text that was sought. It is an EXPECT because the
  // ASSERT macros need a function that returns void.
  EXPECT_NE(at, std::string::npos) << from;
  return s.replace(at, from.size(), to);
}

// Puts `body` into a room frame as it stands, with no check or escaping, so broken bodies can be
// sent too: room("5") gives {"t":"room","room":5}.
std::string room(const std::string& body) {
  return cat({R"({"t":"room","room":)", body, "}"});
}

// Most rows hold one deviation from a frame that passes, so a failure points at one rule. Rows
// that must pass matter as much as the others: they fix what the decoder has to tolerate, such as
// extra fields, unknown refusal codes and routes missing from a ranking.
TEST(ProtocolDecode, FramesFromTheRelay) {
  // Limits are passed by exactly one, taken from the codec's own constants, so these rows follow
  // when a limit changes.
  const std::string long_token(TOKEN_LEN + 1, 'a');
  // Carries its own quotes because it takes the place of "\"Ana\"", quotes included.
  const std::string long_name = cat({"\"", std::string(NAME_LEN + 1, 'x'), "\""});
  // A ranking one row too long for a route. Its rows are valid in themselves, so only their number
  // can be the reason for the refusal.
  const std::string rows_full = [] {
    std::string rows;
    // The <= is meant: counting from 0 up to and including RANK_ROWS gives RANK_ROWS + 1 rows. The
    // comma goes before each row but the first, since JSON allows none at the end.
    for (std::size_t i = 0; i <= RANK_ROWS; ++i)
      rows.append(i ? "," : "").append(R"({"team":"A & B","stars":1,"score":5})");
    return cat({R"({"t":"rank","data":{"0":[)", rows, "]}}"});
  }();
  // Numbers are judged by value, not by spelling: 7.0 is a whole id, 7.9 is refused and not cut to
  // 7. The largest seed accepted is 9007199254740991, which is 2^53 - 1, and one more fails. Size
  // splits two faults: 1e300 still fits a double and is a bad route, while 1e999 fits none, so the
  // parse itself fails and the frame is Malformed.
  const Case cases[] = {
      {"joined", R"({"t":"joined","id":7,"token":"tok"})", Fault::None},
      {"joined with a whole id written as a float", R"({"t":"joined","id":7.0,"token":"tok"})",
       Fault::None},
      {"joined with a fraction of an id", R"({"t":"joined","id":7.9,"token":"tok"})",
       Fault::BadFields},
      {"room", room(ROOM_OK), Fault::None},
      {"an empty room", room(R"({"code":"WXYZ","owner":1,"route":0,"players":[]})"), Fault::None},
      {"left", R"({"t":"left"})", Fault::None},
      {"pong", R"({"t":"pong","c":12.5})", Fault::None},
      {"start", R"({"t":"start","route":2,"seed":1000000})", Fault::None},
      {"start on a seed of 53 bits", R"({"t":"start","route":2,"seed":9007199254740991})",
       Fault::None},
      {"start on a seed past 53 bits", R"({"t":"start","route":2,"seed":9007199254740992})",
       Fault::BadFields},
      {"relay with any payload", R"({"t":"r","d":[1,2]})", Fault::None},
      {"err", R"({"t":"err","code":"no_such_room"})", Fault::None},
      {"err of a code this build does not know", R"({"t":"err","code":"new_rule"})", Fault::None},
      {"partner_left", R"({"t":"partner_left","extra":1})", Fault::None},
      {"rank with a route absent", R"({"t":"rank","data":{"1":[]}})", Fault::None},
      {"rank", R"({"t":"rank","data":{"0":[{"team":"A & B","stars":3,"score":4820}]}})",
       Fault::None},
      {"rank with a fraction of a score",
       R"({"t":"rank","data":{"0":[{"team":"A & B","stars":3,"score":4820.7}]}})",
       Fault::BadFields},
      {"start on a fraction of a route", R"({"t":"start","route":2.5,"seed":7})", Fault::BadFields},
      {"start with a fraction of a seed", R"({"t":"start","route":2,"seed":7.5})",
       Fault::BadFields},
      {"room with a fraction of an owner", room(with(ROOM_OK, R"("owner":3)", R"("owner":3.5)")),
       Fault::BadFields},

      {"not JSON", "{\"t\":", Fault::Malformed},
      {"a list", "[1,2]", Fault::Malformed},
      {"a number", "42", Fault::Malformed},
      {"a \"t\" that is no string", R"({"t":5})", Fault::Malformed},
      {"nested too deep",
       cat({"{\"t\":\"r\",\"d\":", std::string(100, '['), std::string(100, ']'), "}"}),
       Fault::Malformed},
      {"ack", R"({"t":"ack","id":"9f3c"})", Fault::None},
      {"ack without an id", R"({"t":"ack"})", Fault::BadFields},
      {"ack with its run", R"({"t":"ack","id":"9f3c","run":12})", Fault::None},
      {"ack with a run of 0, read as none", R"({"t":"ack","id":"9f3c","run":0})", Fault::None},
      {"ack with a run as text, read as none", R"({"t":"ack","id":"9f3c","run":"12"})",
       Fault::None},
      {"err of a report", R"({"t":"err","code":"result_mismatch","id":"9f3c"})", Fault::None},
      {"err of a report to send later",
       R"({"t":"err","code":"reports_too_fast","id":"9f3c","retry":5})", Fault::None},
      {"err of a request that passes, with its wait",
       R"({"t":"err","code":"seeds_too_fast","retry":5})", Fault::None},
      {"err with a wait of 0", R"({"t":"err","code":"reports_too_fast","id":"9f3c","retry":0})",
       Fault::BadFields},
      {"err with a wait too long",
       R"({"t":"err","code":"reports_too_fast","id":"9f3c","retry":)" +
           std::to_string(RETRY_MAX_S + 1) + "}",
       Fault::BadFields},
      {"err of an empty id", R"({"t":"err","code":"reports_too_fast","id":""})", Fault::BadFields},
      {"an unknown kind", R"({"t":"mystery"})", Fault::UnknownKind},
      {"no kind at all", R"({"id":3})", Fault::UnknownKind},
      {"a client kind", R"({"t":"hello","name":"x","token":""})", Fault::UnknownKind},

      {"joined without a token", R"({"t":"joined","id":7})", Fault::BadFields},
      {"joined with id 0", R"({"t":"joined","id":0,"token":"t"})", Fault::BadFields},
      {"joined with an id as text", R"({"t":"joined","id":"7","token":"t"})", Fault::BadFields},
      {"joined with a token too long",
       cat({R"({"t":"joined","id":1,"token":")", long_token, "\"}"}), Fault::BadFields},
      {"room that is no object", R"({"t":"room","room":[]})", Fault::BadFields},
      {"room code in lower case", room(with(ROOM_OK, "ABCD", "abcd")), Fault::BadFields},
      {"room code of five letters", room(with(ROOM_OK, "ABCD", "ABCDE")), Fault::BadFields},
      {"room without an owner", room(with(ROOM_OK, R"("owner":3,)", "")), Fault::BadFields},
      {"room on route 3", room(with(ROOM_OK, R"("route":1)", R"("route":3)")), Fault::BadFields},
      {"room on a huge route", room(with(ROOM_OK, R"("route":1)", R"("route":1e300)")),
       Fault::BadFields},
      {"a number past any double", room(with(ROOM_OK, R"("route":1)", R"("route":1e999)")),
       Fault::Malformed},
      {"member with another role", room(with(ROOM_OK, "deliverer", "driver")), Fault::BadFields},
      {"member whose online is text", room(with(ROOM_OK, "false", "\"no\"")), Fault::BadFields},
      {"member without online", room(with(ROOM_OK, R"(,"online":false)", "")), Fault::BadFields},
      {"member with a name too long", room(with(ROOM_OK, "\"Ana\"", long_name)), Fault::BadFields},
      {"member with a blank name", room(with(ROOM_OK, "\"Ana\"", "\"  \"")), Fault::BadFields},
      {"three members",
       room(with(ROOM_OK, "]}", R"(,{"id":9,"name":"Caio","role":"pilot","online":true}]})")),
       Fault::BadFields},
      {"pong without a clock", R"({"t":"pong"})", Fault::BadFields},
      {"start with seed 0", R"({"t":"start","route":0,"seed":0})", Fault::BadFields},
      {"start with a negative route", R"({"t":"start","route":-1,"seed":5})", Fault::BadFields},
      {"relay without a payload", R"({"t":"r"})", Fault::BadFields},
      {"err without a code", R"({"t":"err"})", Fault::BadFields},
      {"err with words instead of a code", R"({"t":"err","msg":"A sala está cheia."})",
       Fault::BadFields},
      {"err with a code that is no text", R"({"t":"err","code":7})", Fault::BadFields},
      {"err with a code far too long",
       cat({R"({"t":"err","code":")", std::string(REFUSAL_CODE_LEN + 1, 'x'), "\"}"}),
       Fault::BadFields},
      {"rank without data", R"({"t":"rank"})", Fault::BadFields},
      {"rank with 4 stars", R"({"t":"rank","data":{"2":[{"team":"A","stars":4,"score":1}]}})",
       Fault::BadFields},
      {"rank with a negative score",
       R"({"t":"rank","data":{"2":[{"team":"A","stars":1,"score":-1}]}})", Fault::BadFields},
      {"rank with a row that is no object", R"({"t":"rank","data":{"0":[5]}})", Fault::BadFields},
      {"rank with too many rows", rows_full, Fault::BadFields},
      {"rank with row ids",
       R"({"t":"rank","data":{"0":[{"team":"A","stars":1,"score":1,"id":7}]}})", Fault::None},
      {"rank with a row id 0",
       R"({"t":"rank","data":{"0":[{"team":"A","stars":1,"score":1,"id":0}]}})", Fault::BadFields},
      {"rank with a row id as text",
       R"({"t":"rank","data":{"0":[{"team":"A","stars":1,"score":1,"id":"7"}]}})",
       Fault::BadFields},
      {"run", R"({"t":"run","row":{"team":"A & B","stars":2,"score":90,"id":3},"record":"AQ=="})",
       Fault::None},
      {"run of a row without an id",
       R"({"t":"run","row":{"team":"A & B","stars":2,"score":90},"record":"AQ=="})",
       Fault::BadFields},
      {"run without a record", R"({"t":"run","row":{"team":"A","stars":2,"score":9,"id":3}})",
       Fault::BadFields},
      {"run with an empty record",
       R"({"t":"run","row":{"team":"A","stars":2,"score":9,"id":3},"record":""})",
       Fault::BadFields},
      {"run with a record too long",
       cat({R"({"t":"run","row":{"team":"A","stars":2,"score":9,"id":3},"record":")",
            std::string(RECORD_TEXT + 4, 'A'), "\"}"}),
       Fault::BadFields},
  };
  for (const Case& c : cases) {
    // A frame from the other direction is no special case here: "hello" is simply a kind this
    // decoder does not have, so it yields UnknownKind.
    const ServerFrame in = decode_server(c.frame);
    // Names are compared and not the enum values, so a failure prints words. EXPECT lets the
    // remaining rows run after one has failed.
    EXPECT_EQ(fault_name(in.fault), fault_name(c.fault)) << c.why << ": " << c.frame;
  }
}

// What a client may send is held to tighter rules than a relay's frames in places: a score report
// needs a known mode, a seed and a record. The exception is hello, which passes with a name that
// is no string, though a token over the limit still refuses it.
TEST(ProtocolDecode, FramesFromAClient) {
  // An absent field and an empty one are different: the "score" row has no id and passes, while
  // "id":"" is BadFields. The row id 2147483648 is 2^31, one past what a signed 32-bit number
  // holds. A score of mode "online" is refused just like one of the made-up mode "x".
  const Case cases[] = {
      {"hello", R"({"t":"hello","name":"Ana","token":""})", Fault::None},
      {"hello with a name that is no string", R"({"t":"hello","name":5})", Fault::None},
      {"ping", R"({"t":"ping","c":12345})", Fault::None},
      {"relay", R"({"t":"r","d":{"k":"s"}})", Fault::None},
      {"leave", R"({"t":"leave"})", Fault::None},
      {"create", R"({"t":"create"})", Fault::None},
      {"join", R"({"t":"join","code":" ab cd "})", Fault::None},
      {"name", R"({"t":"name","name":"  Bia Luz "})", Fault::None},
      {"swap", R"({"t":"swap"})", Fault::None},
      {"route", R"({"t":"route","route":2})", Fault::None},
      {"route as a whole float", R"({"t":"route","route":2.0})", Fault::None},
      {"route 2.9", R"({"t":"route","route":2.9})", Fault::BadFields},
      {"watch of a fraction of a row", R"({"t":"watch","id":12.5})", Fault::BadFields},
      {"start", R"({"t":"start"})", Fault::None},
      {"end", R"({"t":"end","result":{"score":900,"stars":2,"houses":7},"seed":5,"record":"AQ=="})",
       Fault::None},
      {"score",
       R"({"t":"score","route":0,"score":10,"stars":1,"team":"a & b","mode":"solo_deliver","seed":5,"record":"AQ=="})",
       Fault::None},
      {"rank", R"({"t":"rank"})", Fault::None},
      {"watch", R"({"t":"watch","id":12})", Fault::None},

      {"empty", "", Fault::Malformed},
      {"null", "null", Fault::Malformed},
      {"an unknown kind", R"({"t":"zap"})", Fault::UnknownKind},
      {"a relay kind", R"({"t":"joined","id":1,"token":"t"})", Fault::UnknownKind},

      {"hello with a token too long",
       cat({R"({"t":"hello","token":")", std::string(TOKEN_LEN + 1, 'f'), "\"}"}),
       Fault::BadFields},
      {"ping without a clock", R"({"t":"ping"})", Fault::BadFields},
      {"ping with a clock as text", R"({"t":"ping","c":"x"})", Fault::BadFields},
      {"join with a digit", R"({"t":"join","code":"AB9C"})", Fault::BadFields},
      {"join with three letters", R"({"t":"join","code":"ABC"})", Fault::BadFields},
      {"join without a code", R"({"t":"join"})", Fault::BadFields},
      {"name of 15 characters", R"({"t":"name","name":"abcdefghijklmno"})", Fault::BadFields},
      {"name with a control character", R"({"t":"name","name":"a\u0007b"})", Fault::BadFields},
      {"name that is blank", R"({"t":"name","name":"   "})", Fault::BadFields},
      {"route 3", R"({"t":"route","route":3})", Fault::BadFields},
      {"route as text", R"({"t":"route","route":"1"})", Fault::BadFields},
      {"watch without an id", R"({"t":"watch"})", Fault::BadFields},
      {"watch of row 0", R"({"t":"watch","id":0})", Fault::BadFields},
      {"watch of a row past any id", R"({"t":"watch","id":2147483648})", Fault::BadFields},
      {"watch of a row as text", R"({"t":"watch","id":"3"})", Fault::BadFields},
      {"end without a result", R"({"t":"end"})", Fault::BadFields},
      {"end with 4 stars",
       R"({"t":"end","result":{"score":900,"stars":4},"seed":5,"record":"AQ=="})",
       Fault::BadFields},
      {"end without a record", R"({"t":"end","result":{"score":900,"stars":2},"seed":5})",
       Fault::BadFields},
      {"end with an empty record",
       R"({"t":"end","result":{"score":900,"stars":2},"seed":5,"record":""})", Fault::BadFields},
      {"end with a record that is not text",
       R"({"t":"end","result":{"score":900,"stars":2},"seed":5,"record":[[["AQ=="]]]})",
       Fault::BadFields},
      {"end with a record too long",
       cat({R"({"t":"end","result":{"score":9,"stars":2},"seed":5,"record":")",
            std::string(RECORD_TEXT + 4, 'A'), "\"}"}),
       Fault::BadFields},
      {"score with seed 0",
       R"({"t":"score","route":0,"score":1,"stars":1,"team":"a","mode":"local","seed":0,"record":"AQ=="})",
       Fault::BadFields},
      {"score with a seed past the maximum",
       R"({"t":"score","route":0,"score":1,"stars":1,"team":"a","mode":"local","seed":)" +
           std::to_string(SEED_MAX + 1) + R"(,"record":"AQ=="})",
       Fault::BadFields},
      {"end with an id that is no text",
       R"({"t":"end","id":7,"result":{"score":900,"stars":2},"seed":5,"record":"AQ=="})",
       Fault::BadFields},
      {"score with an empty id",
       R"({"t":"score","id":"","route":0,"score":1,"stars":1,"team":"a","mode":"local","seed":5,"record":"AQ=="})",
       Fault::BadFields},
      {"score past the maximum",
       R"({"t":"score","route":0,"score":1e300,"stars":1,"team":"a","mode":"local","seed":5,"record":"AQ=="})",
       Fault::BadFields},
      {"score of an online race",
       R"({"t":"score","route":0,"score":1,"stars":1,"team":"a","mode":"online","seed":5,"record":"AQ=="})",
       Fault::BadFields},
      {"score with an unknown mode",
       R"({"t":"score","route":0,"score":1,"stars":1,"team":"a","mode":"x","seed":5,"record":"AQ=="})",
       Fault::BadFields},
      {"score with a team too long",
       cat({R"({"t":"score","route":0,"score":1,"stars":1,"mode":"local","seed":5,"record":"AQ==","team":")",
            std::string(TEAM_LEN + 1, 'a'), "\"}"}),
       Fault::BadFields},
  };
  for (const Case& c : cases) {
    // decode_client returns a verdict for every input, the empty string included, so the loop
    // needs no guard around it.
    const ClientFrame in = decode_client(c.frame);
    EXPECT_EQ(fault_name(in.fault), fault_name(c.fault)) << c.why << ": " << c.frame;
  }
}

// The tables above look only at the fault; here the decoded values are checked. std::get throws
// when the message holds another type, so each line also checks the kind.
TEST(ProtocolDecode, ValuesAreReadAsBothEndsMeanThem) {
  // Whole numbers may come as floats, names are trimmed, codes normalised.
  auto route = decode_client(R"({"t":"route","route":2.0})");
  // The wire had 2.0, and the record holds the integer 2.
  EXPECT_EQ(std::get<ChooseRoute>(route.message).route, 2);
  auto join = decode_client(R"({"t":"join","code":" ab cd "})");
  // A code loses its spaces, inner ones too, and goes to upper case: " ab cd " becomes "ABCD".
  EXPECT_EQ(std::get<JoinRoom>(join.message).code, "ABCD");
  auto name = decode_client(R"({"t":"name","name":"  Bia Luz "})");
  // A name loses only the spaces at its ends; the one between the words stays.
  EXPECT_EQ(std::get<Rename>(name.message).name, "Bia Luz");
  auto hello = decode_client(R"({"t":"hello","name":5,"token":7})");
  // Both fields are numbers here, and each is read as an empty string instead of failing the
  // frame.
  EXPECT_EQ(std::get<Hello>(hello.message), (Hello{"", ""})) << "never refused for its name";
  auto joined = decode_server(R"({"t":"joined","id":7e0,"token":"tok"})");
  // 7e0 is the float spelling of 7. With no "by_room" in the frame, the third member keeps its
  // default.
  EXPECT_EQ(std::get<Joined>(joined.message), (Joined{7, "tok"}));
  auto by_room = decode_server(R"({"t":"joined","id":7,"token":"tok","by_room":true})");
  // The same frame with the flag set differs from the one above in that member alone.
  EXPECT_EQ(std::get<Joined>(by_room.message), (Joined{7, "tok", true}));
  // "Ç" is one character of two bytes: fourteen of them make a valid name.
  std::string cedillas;
  // In UTF-8 this comes to 28 bytes. A limit counted in bytes would refuse it, although the 15
  // plain letters of the table above are what is really too long.
  for (int i = 0; i < 14; ++i) cedillas += "\u00c7";
  EXPECT_TRUE(decode_client(cat({R"({"t":"name","name":")", cedillas, "\"}"})).ok());
  // A kind whose fields fail still says what it was.
  auto bad = decode_client(R"({"t":"route","route":9})");
  // The record is of the right type even though the frame failed, so a caller can tell which
  // request to refuse. Its field values are not to be relied on; check the fault first.
  EXPECT_EQ(bad.fault, Fault::BadFields);
  EXPECT_TRUE(std::holds_alternative<ChooseRoute>(bad.message));
}

// A race frame whose payload is a list of `n` empty objects: 5 + n values.
std::string empties(std::size_t n) {
  // The five fixed values are the frame's object, its two keys, the string "r" and the list, so
  // keys count as well. With n = 2 the frame is {"t":"r","d":[{},{}]}, 7 values.
  std::string frame = R"({"t":"r","d":[)";
  for (std::size_t i = 0; i < n; ++i) frame.append(i ? ",{}" : "{}");
  return frame + "]}";
}

// Nesting `levels` containers in all, the frame's own object the first.
std::string nested(int levels) {
  // One level is the frame's own object, so the lists make up the rest: nested(3) gives
  // {"t":"r","d":[[]]}. `levels` must be at least 1, as -1 cast to an unsigned size would ask for
  // an impossibly long string.
  const auto n = static_cast<std::size_t>(levels - 1);
  return cat({R"({"t":"r","d":)", std::string(n, '['), std::string(n, ']'), "}"});
}

// A relayed payload may be any JSON and "r" is a kind of both directions, so nothing but a limit
// can fail these frames and one table serves both decoders.
TEST(ProtocolDecode, AFrameCostsNoMoreThanItsLimitsAllow) {
  // Each limit met exactly, then passed by one; both directions read alike.
  const std::string left = R"({"t":"r","d":0})";
  // JSON ignores spaces after its last bracket, so padding changes the size and nothing else.
  // `left` and `pad` together are exactly FRAME_BYTES long, and one space more tips the frame
  // over.
  const std::string pad(FRAME_BYTES - left.size(), ' ');
  // With FRAME_VALUES - 5 empty objects and the five fixed values the count is exactly
  // FRAME_VALUES, which still passes; each limit is inclusive. Going over is Malformed, not
  // BadFields, because the frame is given up before its fields are looked at.
  const Case cases[] = {
      {"values up to the limit", empties(FRAME_VALUES - 5), Fault::None},
      {"one value too many", empties(FRAME_VALUES - 4), Fault::Malformed},
      {"a list of 85 000 empty objects", empties(85'000), Fault::Malformed},
      {"nesting up to the limit", nested(MAX_DEPTH), Fault::None},
      {"nesting one level too deep", nested(MAX_DEPTH + 1), Fault::Malformed},
      {"bytes up to the limit", cat({left, pad}), Fault::None},
      {"one byte too many", cat({left, pad, " "}), Fault::Malformed},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fault_name(decode_server(c.frame).fault), fault_name(c.fault)) << c.why;
    EXPECT_EQ(fault_name(decode_client(c.frame).fault), fault_name(c.fault)) << c.why;
  }
  // A ranking of many rows is refused whole before its rows are read.
  std::string rows = R"({"t":"rank","data":{"0":[)";
  // The rows are empty objects on purpose. Had the decoder got as far as reading them, their
  // missing fields would make the fault BadFields; Malformed shows that the count stopped it
  // first.
  for (int i = 0; i < 85'000; ++i) rows.append(i ? ",{}" : "{}");
  EXPECT_EQ(decode_server(rows + "]}}").fault, Fault::Malformed);
}

// The whole text is compared, so key order counts: the encoder writes keys sorted, "c" before "t",
// whatever order the record has.
TEST(ProtocolEncode, ClocksStayWholeNumbersOnTheWire) {
  // A ping's clock comes back as it went: an integer stays an integer, a fraction stays one.
  EXPECT_EQ(encode(ServerMessage{Pong{12345}}), R"({"c":12345,"t":"pong"})");
  // 7.5 has an exact binary form, so its text is not subject to rounding.
  EXPECT_EQ(encode(ServerMessage{Pong{7.5}}), R"({"c":7.5,"t":"pong"})");
  // A large whole clock must come out in plain digits, with neither ".0" nor an exponent.
  EXPECT_EQ(encode(ClientMessage{Ping{86400000}}), R"({"c":86400000,"t":"ping"})");
}

// Encodes each message, decodes the text and compares the two. `Message` is the variant of one
// direction and is named by the caller, because a braced list of different records gives the
// compiler nothing to deduce it from. `Decode` must be the decoder of the same direction, or every
// kind that is not shared fails as unknown.
template <class Message, class Decode>
void expect_round_trips(const std::vector<Message>& messages, Decode decode) {
  for (const Message& m : messages) {
    const std::string frame = encode(m);
    // A ServerFrame or a ClientFrame, depending on `decode`; all that is needed of it is ok() and
    // `message`.
    const auto back = decode(frame);
    // The encoder must never write what its own decoder refuses. The frame is printed with each
    // failure, since it shows which side lost the value.
    EXPECT_TRUE(back.ok()) << frame;
    EXPECT_TRUE(back.message == m) << frame;
  }
}

// Values sit at the edges of their ranges where they can: SEED_MAX, SCORE_MAX, ID_MAX, a token of
// full length, 0 and 3 stars. A new record or field belongs in these lists, or nothing here
// notices when one side forgets it.
TEST(ProtocolEncode, EveryRecordSurvivesTheTrip) {
  RankTable table;
  // The second row has no id and must come back without one.
  table.routes[0] = {{"Zelbo & Redi-riv", 3, 4820, 17}, {"Tavro & Rerer", 0, 0}};
  // Route 1 is left empty, so the trip also shows that an empty route stays empty and that route 2
  // does not slide into its place.
  table.routes[2] = {{"Ç & ã", 1, SCORE_MAX}};
  RunRecord run;  // built apart: GCC 12 warns falsely on the nested braces in the list
  run.row = table.routes[0][0];
  // `row` is a copy, so the table keeps its 17. A run's row must have an id, unlike a row of a
  // ranking, or the decoder refuses it.
  run.row.id = ID_MAX;
  run.record = "AQID";
  RoomState r{
      "QWER", 9, 2, {{9, "Ana", Role::Deliverer, true}, {11, "Bia Luz", Role::Pilot, false}}};
  // Optional parts are given both ways: refusals with and without an id or a wait,
  // acknowledgements with and without a run. The Relay text already has its keys sorted and no
  // spaces, because the codec writes a payload in that form; any other spelling of the same JSON
  // would come back as different text and fail the comparison.
  expect_round_trips<ServerMessage>({Joined{1, std::string(32, 'f')},
                                     Joined{2, "t", true},
                                     RoomUpdate{r},
                                     RoomUpdate{{"ZZZZ", 1, 0, {}}},
                                     LeftRoom{},
                                     Pong{42},
                                     Pong{-1.25},
                                     RaceStart{1, SEED_MAX},
                                     Relay{R"({"e":[1,"x",null],"k":"s"})"},
                                     Refusal{RefusalCode::RoomFull, "", 0},
                                     Refusal{RefusalCode::ResultMismatch, "7f", 0},
                                     Refusal{RefusalCode::ReportsTooFast, "7f", 3},
                                     Refusal{RefusalCode::SeedsTooFast, "", 9},
                                     PartnerLeft{},
                                     Ranking{table},
                                     Ranking{},
                                     ReportAck{"0123456789abcdef"},
                                     ReportAck{"7f", 41},
                                     SeedGiven{SEED_MAX},
                                     run},
                                    [](const std::string& f) { return decode_server(f); });
  // ReportEnd's result text is sorted in the same way and repeats the 900 and 2 of its own fields,
  // since the trip puts those into it. The last ReportScore has an empty id, which decode_client
  // would refuse if written out, so the encoder has to leave the field off.
  expect_round_trips<ClientMessage>(
      {Hello{"Zelbo", ""}, Hello{"Ana", std::string(TOKEN_LEN, '0')}, Ping{123}, Relay{"null"},
       Leave{}, CreateRoom{}, JoinRoom{"ABCD"}, Rename{"Bia Luz"}, SwapRoles{}, ChooseRoute{2},
       StartRace{},
       ReportEnd{900, 2, R"({"houses":7,"score":900,"stars":2})", 77, "AQ==", "0123456789abcdef"},
       ReportScore{1, 2450, 2, "Zelbo & Redi-riv", ReportMode::SoloPilot, SEED_MAX, "AQID", "7f"},
       ReportScore{0, 0, 0, "Tavro & Rerer", ReportMode::Local, 1, "AQ==", ""}, AskRanking{},
       AskSeed{}, AskRun{1}, AskRun{ID_MAX}},
      [](const std::string& f) { return decode_client(f); });
}

TEST(ProtocolEncode, AnEndReportCarriesItsScoreWhateverTheResultRecordSaid) {
  // The result text contradicts the report's fields on purpose: score 1 and stars 0 against 900
  // and 2.
  const std::string frame = encode(
      ClientMessage{ReportEnd{900, 2, R"({"score":1,"stars":0,"houses":7})", 3, "AQ==", ""}});
  const auto back = decode_client(frame);
  // ASSERT, so that the fields of a refused frame are not compared below.
  ASSERT_TRUE(back.ok());
  const auto& end = std::get<ReportEnd>(back.message);
  EXPECT_EQ(end.score, 900);
  EXPECT_EQ(end.stars, 2);
  // The two figures are overwritten in the result as well, while "houses", which the codec does
  // not interpret, stays as it was.
  EXPECT_EQ(end.result, R"({"houses":7,"score":900,"stars":2})");
}

// A relayed payload is carried as the text the race wrote: the codec only sees that it is JSON
// (what is not goes as null) and whether the race could read it.
TEST(ProtocolEncode, ARelayedPayloadTravelsAsText) {
  // The payload goes in as JSON and not as a quoted string, so its keys come out sorted: "id" now
  // precedes "k".
  EXPECT_EQ(encode(ClientMessage{Relay{R"({"k":"th","id":3})"}}),
            R"({"d":{"id":3,"k":"th"},"t":"r"})");
  // A payload cut short costs only itself: the frame stays valid JSON and the other end gets null.
  EXPECT_EQ(encode(ClientMessage{Relay{"{\"k\":"}}), R"({"d":null,"t":"r"})");
  const auto in = decode_server(R"({"t":"r","d":{"k":"s","t":1.5}})");
  ASSERT_TRUE(in.ok());
  // The decoder gives back text, so the reader of the race parses it again for itself.
  EXPECT_EQ(std::get<Relay>(in.message).d, R"({"k":"s","t":1.5})");
  // A payload the race can read is an object whose "k" is a string. The other rows break that one
  // way each: "k" as a number, no "k", a list, null, and text that is not JSON.
  const struct {
    const char* d;
    bool race;
  } payloads[] = {{R"({"k":"s","e":[]})", true},
                  {R"({"k":5})", false},
                  {R"({"e":[]})", false},
                  {"[1,2]", false},
                  {"null", false},
                  {"{", false}};
  // The check stands apart from decoding: a frame with the payload [1,2] decodes without fault,
  // and it is only here that the payload is turned down. Broken text gives false and does not
  // throw.
  for (const auto& p : payloads) EXPECT_EQ(is_race_payload(p.d), p.race) << p.d;
}

// A refusal travels as a word that never changes; every code has its own, and a word this build
// does not know (a newer relay's) still makes a refusal, of no code it knows.
TEST(ProtocolRefusals, EveryCodeTravelsAsAWordOfItsOwn) {
  // Holds views and not copies, so the names must outlive the test.
  std::set<std::string_view> words;
  // Walks the codes from 0 until one has no name, so they must be numbered without gaps. Values
  // past the last code are cast too, and refusal_code_name must answer those with an empty view
  // for the loop to end.
  for (int i = 0; !refusal_code_name(static_cast<RefusalCode>(i)).empty(); ++i) {
    const auto code = static_cast<RefusalCode>(i);
    const std::string_view word = refusal_code_name(code);
    // insert() reports false in `second` when the word is already there, that is, when two codes
    // share it.
    EXPECT_TRUE(words.insert(word).second) << word;
    // A longer word would be refused by the decoder as BadFields, and that refusal could never
    // arrive.
    EXPECT_LE(word.size(), REFUSAL_CODE_LEN) << word;
    EXPECT_EQ(refusal_code_from(word), code) << word;
  }
  // Catches a code left without a name, which would end the loop early. Unavailable has to be the
  // last code: one added after it makes the count too high, and this line must then name the new
  // last one.
  EXPECT_EQ(words.size(), static_cast<std::size_t>(RefusalCode::Unavailable) + 1);
  // An empty id and a wait of 0 are left out of the frame, as the decoder takes neither when
  // written.
  EXPECT_EQ(encode(ServerMessage{Refusal{RefusalCode::RoomFull, "", 0}}),
            R"({"code":"room_full","t":"err"})");
  const auto newer = decode_server(R"({"t":"err","code":"a_newer_rule","id":"9f","retry":4})");
  ASSERT_TRUE(newer.ok());
  // Only the word is lost. The id and the wait are kept, so a report can still be matched and sent
  // again later under a rule this build has never heard of.
  EXPECT_EQ(std::get<Refusal>(newer.message), (Refusal{RefusalCode::Unknown, "9f", 4}));
}

}  // namespace
}  // namespace tavro::protocol
