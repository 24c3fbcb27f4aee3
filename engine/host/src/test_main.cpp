// The main of every test program: the process's engine values live in the host's storage from
// the first test on.
#include <gtest/gtest.h>

#include "engine/host_values.hpp"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  engine::use_host_values();
  return RUN_ALL_TESTS();
}
