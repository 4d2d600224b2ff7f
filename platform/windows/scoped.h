// Windows side: one owner for each kind of object that the Windows code
// opens, which closes it on every return path, so that no early return
// leaks one (as base::win::ScopedHandle does).
#ifndef PATCHLAUNCHER_PLATFORM_WINDOWS_SCOPED_H_
#define PATCHLAUNCHER_PLATFORM_WINDOWS_SCOPED_H_

#include "platform/windows/wide.h"

namespace platform {

// Owns one object of Traits' kind, or none: closes it (Traits::Close) when
// it goes out of scope or is given another, unless it was released first.
// Traits::IsValid tells an object from the value of none.
template <typename Traits>
class Scoped {
 public:
  using Type = typename Traits::Type;

  Scoped() = default;
  explicit Scoped(Type object) : object_(object) {}
  ~Scoped() { reset(); }
  Scoped(const Scoped&) = delete;
  Scoped& operator=(const Scoped&) = delete;
  Scoped(Scoped&& other) noexcept : object_(other.release()) {}
  Scoped& operator=(Scoped&& other) noexcept {
    reset(other.release());
    return *this;
  }

  Type get() const { return object_; }
  bool valid() const { return Traits::IsValid(object_); }

  // The place for a call that gives the object through a pointer; what was
  // owned before is closed first.
  Type* receive() {
    reset();
    return &object_;
  }

  // Gives the object up without closing it.
  Type release() {
    const Type object = object_;
    object_ = Type();
    return object;
  }

  void reset(Type object = Type()) {
    if (Traits::IsValid(object_)) Traits::Close(object_);
    object_ = object;
  }

 private:
  Type object_ = Type();
};

// A kind of object that a call gives as null when it fails, and close
// closes.
template <typename T, auto close>
struct ClosedBy {
  using Type = T;
  static bool IsValid(T object) { return object != nullptr; }
  static void Close(T object) { close(object); }
};

// A kernel object's handle.
using ScopedHandle = Scoped<ClosedBy<HANDLE, ::CloseHandle>>;

// The same of a call that gives INVALID_HANDLE_VALUE when it fails
// (CreateFileW, CreateToolhelp32Snapshot).
struct FileHandleTraits : ClosedBy<HANDLE, ::CloseHandle> {
  static bool IsValid(HANDLE h) {
    return h != nullptr && h != INVALID_HANDLE_VALUE;
  }
};
using ScopedFileHandle = Scoped<FileHandleTraits>;

// Memory that a call gave with LocalAlloc: security descriptors, SIDs from
// their text.
using ScopedLocal = Scoped<ClosedBy<HLOCAL, ::LocalFree>>;

// An open registry key, and a loaded DLL.
using ScopedKey = Scoped<ClosedBy<HKEY, ::RegCloseKey>>;
using ScopedLibrary = Scoped<ClosedBy<HMODULE, ::FreeLibrary>>;

}  // namespace platform

#endif  // PATCHLAUNCHER_PLATFORM_WINDOWS_SCOPED_H_
