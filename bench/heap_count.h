// Heap accounting of the benchmark binary: the global operator new and
// delete are replaced there, and count only while a HeapCount is alive.
#ifndef PATCHLAUNCHER_BENCH_HEAP_COUNT_H_
#define PATCHLAUNCHER_BENCH_HEAP_COUNT_H_

#include <cstddef>

namespace bench {

// Counts the allocations made while it lives; one at a time.
class HeapCount {
 public:
  HeapCount();
  ~HeapCount();
  HeapCount(const HeapCount&) = delete;
  HeapCount& operator=(const HeapCount&) = delete;

  // Bytes allocated since construction and not yet freed (the allocator's
  // usable size of each block, so its rounding counts as held).
  long long LiveBytes() const;
  long long PeakBytes() const;
  long long Allocations() const;
};

}  // namespace bench

#endif  // PATCHLAUNCHER_BENCH_HEAP_COUNT_H_
