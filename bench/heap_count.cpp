// The replaced global operator new and delete of the benchmark binary. They
// stay plain malloc and free, so the timed loops pay nothing for them, until a
// HeapCount switches the counting on.

#include "bench/heap_count.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

namespace {

// The benchmarks run on one thread, so plain counters are enough.
struct Counters {
  bool on = false;
  long long live = 0;
  long long peak = 0;
  long long allocations = 0;
};

Counters counters;

void* AllocateOrNull(std::size_t size) noexcept {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p != nullptr && counters.on) {
    counters.live += static_cast<long long>(malloc_usable_size(p));
    if (counters.live > counters.peak) counters.peak = counters.live;
    ++counters.allocations;
  }
  return p;
}

void* Allocate(std::size_t size) {
  void* p = AllocateOrNull(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void Free(void* p) {
  // A block made before the count began may be freed while it runs; live
  // then goes below zero by its size, which is what was given back.
  if (p != nullptr && counters.on) {
    counters.live -= static_cast<long long>(malloc_usable_size(p));
  }
  std::free(p);
}

}  // namespace

// The nothrow forms too (std::stable_sort asks for its buffer with one), so
// no block is made by one allocator and freed by another.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }

namespace bench {

HeapCount::HeapCount() { counters = Counters{true}; }
HeapCount::~HeapCount() { counters.on = false; }
long long HeapCount::LiveBytes() const { return counters.live; }
long long HeapCount::PeakBytes() const { return counters.peak; }
long long HeapCount::Allocations() const { return counters.allocations; }

}  // namespace bench
