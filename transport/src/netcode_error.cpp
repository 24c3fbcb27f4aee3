/*
 * Turns disconnect reasons and error kinds into short English text. Error::text picks by kind:
 * Disconnected includes the text of its reason, PayloadAboveLimit names the limit, and the socket
 * and channel-layer kinds hand back the detail string stored with the error.
 */
#include "transport/netcode_error.hpp"

#include "transport/netcode_packet.hpp"

namespace transport::netcode {

// Neither this switch nor the one in Error::text has a default label, so a compiler can warn when
// a new enumerator has no case. The returned view points at a string literal and stays valid for
// the whole run.
std::string_view DisconnectReason::text() const {
  switch (value_) {
    case ConnectTokenExpired:
      return "connection token has expired";
    case ConnectionTimedOut:
      return "connection timed out";
    case ResponseTimedOut:
      return "connection timed out during response step";
    case RequestTimedOut:
      return "connection timed out during request step";
    case ConnectionDenied:
      return "server denied connection";
    case DisconnectedByClient:
      return "connection terminated by client";
    case DisconnectedByServer:
      return "connection terminated by server";
  }
  return "";
}

std::string Error::text() const {
  switch (kind) {
    case ErrorKind::InvalidPacketType:
      return "invalid packet type";
    case ErrorKind::InvalidProtocolId:
      return "invalid protocol id";
    case ErrorKind::InvalidVersionInfo:
      return "invalid version info";
    case ErrorKind::PacketTooSmall:
      return "packet is too small";
    case ErrorKind::PayloadAboveLimit:
      return "payload is above the " + std::to_string(max_payload_bytes) + " bytes limit";
    case ErrorKind::DuplicatedSequence:
      return "sequence already received";
    case ErrorKind::NoMoreServers:
      return "client has no more servers to connect";
    case ErrorKind::Expired:
      return "connection expired";
    case ErrorKind::Disconnected:
      return "disconnected: " + std::string(reason.text());
    case ErrorKind::CryptoError:
      return "error while encoding or decoding";
    case ErrorKind::NotConnected:
      return "client is disconnected or connecting";
    case ErrorKind::TooManyServers:
      return "connect token can only have 32 server addresses";
    case ErrorKind::NoServerAddress:
      return "connect token must have at least one server address";
    case ErrorKind::TokenCryptoError:
      return "error while encoding or decoding the connect token";
    // These kinds wrap a failure from another layer, so the text is whatever was stored when the
    // error was built, as socket_error does with SocketError::text().
    case ErrorKind::Socket:
    case ErrorKind::ChannelLayer:
      return detail;
  }
  return "";
}

}  // namespace transport::netcode
