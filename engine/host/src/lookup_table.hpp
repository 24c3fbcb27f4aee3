#pragma once

#include <cstddef>

#include "engine/interface.hpp"

namespace engine::hosted {

struct LookupEntry {
  const char* name;
  api::InterfaceFunction function;
};

// Each checked against the interface's declaration of the function it stands for.
template <class Declared>
api::InterfaceFunction as_interface_function(Declared function) {
  return reinterpret_cast<api::InterfaceFunction>(function);
}

extern const LookupEntry value_functions[];
extern const std::size_t value_function_count;
extern const LookupEntry object_functions[];
extern const std::size_t object_function_count;

}  // namespace engine::hosted
