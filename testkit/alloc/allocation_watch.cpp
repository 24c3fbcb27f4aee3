/*
 * Replaces the global operator new and delete with versions over malloc and free that count
 * requests while a watch is alive. The counters are shared by the whole program, so allocations
 * from other threads count too.
 */
#include "testkit/allocation_watch.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> watching{false};
std::atomic<std::size_t> allocations{0};
std::atomic<std::size_t> largest_request{0};

}  // namespace

void* operator new(std::size_t size) {
  if (watching.load(std::memory_order_relaxed)) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (size > largest_request.load(std::memory_order_relaxed)) largest_request = size;
  }
  // malloc(0) may return null, which would look like a failure here.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

AllocationWatch::AllocationWatch() {
  allocations = 0;
  largest_request = 0;
  watching = true;
}

AllocationWatch::~AllocationWatch() { watching = false; }

std::size_t AllocationWatch::count() const { return allocations; }
std::size_t AllocationWatch::largest() const { return largest_request; }
