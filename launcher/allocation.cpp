// The launcher's global allocation functions: the C library's heap, and the
// end of the process when it has no memory to give.

#include <cstdlib>
#include <new>

// Nothing in the launcher catches an exception, so a bad_alloc could only
// end the run; the C++ library's operator new, which throws it, would bring
// the exception runtime into the image for that. Ending the run here does
// the same without it.
void* operator new(std::size_t size) {
  void* block = std::malloc(size != 0 ? size : 1);
  if (block == nullptr) std::abort();
  return block;
}

void operator delete(void* block) noexcept { std::free(block); }

void operator delete(void* block, std::size_t) noexcept { std::free(block); }
