/*
 * Carries a failure as a value: a kind, plus a disconnect reason or free text for the kinds that
 * need one. The enum wrapped in a class converts both ways, so a reason can be switched on and
 * compared like a plain enum.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace transport::netcode {

enum class ErrorKind : std::uint8_t {
  InvalidPacketType,
  InvalidProtocolId,
  InvalidVersionInfo,
  PacketTooSmall,
  PayloadAboveLimit,
  DuplicatedSequence,
  NoMoreServers,
  Expired,
  Disconnected,
  CryptoError,
  NotConnected,
  TooManyServers,
  NoServerAddress,
  TokenCryptoError,
  Socket,
  // The channel layer inside the connection ended it; the text is its reason.
  ChannelLayer,
};

class DisconnectReason {
 public:
  enum Value : std::uint8_t {
    ConnectTokenExpired,
    ConnectionTimedOut,
    ResponseTimedOut,
    RequestTimedOut,
    ConnectionDenied,
    DisconnectedByClient,
    DisconnectedByServer,
  };

  constexpr DisconnectReason() = default;
  constexpr DisconnectReason(Value v) : value_(v) {}
  constexpr operator Value() const { return value_; }

  std::string_view text() const;

 private:
  Value value_ = DisconnectedByClient;
};

struct Error {
  // Implicit, so a bare ErrorKind converts to an Error; `reason` then keeps its default,
  // DisconnectedByClient, which means nothing unless `kind` is Disconnected.
  Error(ErrorKind kind) : kind(kind) {}
  Error(ErrorKind kind, std::string detail) : kind(kind), detail(std::move(detail)) {}
  static Error disconnected(DisconnectReason reason) {
    Error error(ErrorKind::Disconnected);
    error.reason = reason;
    return error;
  }

  ErrorKind kind = ErrorKind::CryptoError;
  DisconnectReason reason;  // for Disconnected
  std::string detail;       // the system's text for Socket, the channel's reason for ChannelLayer

  std::string text() const;
  // Compares `detail` too, so two Socket errors with different texts are unequal.
  friend bool operator==(const Error&, const Error&) = default;
};

}  // namespace transport::netcode
