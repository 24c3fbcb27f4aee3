#pragma once

#include "engine/variant.hpp"

namespace play {

// Whether a point lies inside the warning shape a telegraph dictionary describes. A shape with
// missing or unknown measures covers nothing.
bool telegraph_covers(const engine::Dictionary& telegraph, engine::Vector2 point);

}  // namespace play
