/*
 * Feeds arbitrary bytes, decoded as client messages, to the round-trip check.
 */
#include "round_trip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return decode_and_round_trip<shared::ClientMessage>(data, size);
}
