#pragma once
// Frames to records and back, for both directions. A frame is one JSON object in one text
// frame, its kind under "t" (a missing "t" counts as ""). Decoding is strict and happens once,
// where a frame enters: a frame whose fields are missing, of the wrong type, too long or out of
// range (`limits.h`) does not become a record. Keys a record does not know are ignored, so
// either end may add a field without breaking the other.
//
// A decode says how it failed, so the relay can answer each case with its own code: a frame that
// is not a JSON object (or nests too deeply, or has a "t" that is not a string) is `Malformed`;
// a kind outside the catalogue is `UnknownKind`; a known kind with bad fields is `BadFields`,
// and its `message` then holds that kind's record with default values, so the receiver still
// knows what was asked. Nothing here throws.
//
//   std::string frame = protocol::encode(protocol::ClientMessage{protocol::JoinRoom{"ABCD"}});
//   auto in = protocol::decode_client(frame);  // in.ok(), std::get<JoinRoom>(in.message)

#include <string>
#include <string_view>

#include "protocol/messages.h"

namespace tavro::protocol {

enum class Fault { None, Malformed, UnknownKind, BadFields };
std::string_view fault_name(Fault f);

template <class Message>
struct Decoded {
  Fault fault = Fault::Malformed;
  Message message{};
  bool ok() const { return fault == Fault::None; }
};
using ClientFrame = Decoded<ClientMessage>;
using ServerFrame = Decoded<ServerMessage>;

// One frame of text; strings that are not valid UTF-8 are sent with replacement characters.
std::string encode(const ClientMessage& m);
std::string encode(const ServerMessage& m);

ClientFrame decode_client(std::string_view frame);
ServerFrame decode_server(std::string_view frame);

// Whether the text of a relayed payload (`Relay::d`) is one the race can read: an object of some
// kind "k" (a string). What it holds beyond that is the race codec's to check.
bool is_race_payload(std::string_view d);

}  // namespace tavro::protocol
