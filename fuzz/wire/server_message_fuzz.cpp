#include "round_trip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Decoded over whatever the inputs before it left, as the client decodes snapshots into the
  // storage of old ones: the outcome must be the fresh decode's (compared encoded, as a NaN read
  // equals nothing).
  static shared::ServerMessage reused;
  const auto fresh = shared::wire::decode<shared::ServerMessage>(std::span(data, size));
  const auto into = shared::wire::decode_into(std::span(data, size), reused);
  if (fresh.has_value() != into.has_value() ||
      (fresh && shared::wire::encode(*fresh) != shared::wire::encode(reused)))
    std::abort();
  if (!fresh && fresh.error() != into.error()) std::abort();
  return decode_and_round_trip<shared::ServerMessage>(data, size);
}
