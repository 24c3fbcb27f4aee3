#pragma once

#include "shared/wire.hpp"

namespace testkit {

// A crowded zone at one tick, about 10 KB on the wire: 50 players, 120 monsters (half of them
// with a warning shape), 60 shots, 40 ground items, 10 chests, spikes, blasts and a death pile.
// The same every call.
shared::Snapshot busy_snapshot();

}  // namespace testkit
