#pragma once

#include <cstdint>
#include <cstdlib>
#include <span>

#include "shared/wire.hpp"

// Decodes arbitrary bytes as a message; whatever decodes must re-encode to a form that decodes
// to the same bytes again, or the encoder and the decoder disagree about a field list.
template <class Message>
int decode_and_round_trip(const std::uint8_t* data, std::size_t size) {
  const auto message = shared::wire::decode<Message>(std::span(data, size));
  if (!message) return 0;
  const auto bytes = shared::wire::encode(*message);
  const auto again = shared::wire::decode<Message>(bytes);
  if (!again || shared::wire::encode(*again) != bytes) std::abort();
  return 0;
}
