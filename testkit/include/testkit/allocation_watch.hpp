#pragma once

#include <cstddef>

// Counts the allocations made through operator new while a watch is alive (one at a time),
// so that a test or benchmark can state what a piece of code allocates.
class AllocationWatch {
 public:
  AllocationWatch();
  ~AllocationWatch();
  AllocationWatch(const AllocationWatch&) = delete;
  AllocationWatch& operator=(const AllocationWatch&) = delete;

  std::size_t count() const;
  std::size_t largest() const;  // the largest single request, in bytes
};
