/*
 * Checks that a hundred frames without a connection allocate nothing, even with the attack control
 * held.
 */
#include <gtest/gtest.h>

#include "client_ext/net_client.hpp"
#include "testkit/allocation_watch.hpp"

namespace {

TEST(FrameLoop, WithoutAConnectionAllocatesNothing) {
  client_ext::NetClient node;
  node.set_input(1, 0, true, false);
  // Starts after the node is built, leaving construction out of the count.
  AllocationWatch watch;
  for (int frame = 0; frame < 100; ++frame) node.process(1.0 / 60);
  EXPECT_EQ(watch.count(), 0u);
}

}  // namespace
