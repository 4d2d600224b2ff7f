// Windows side: one owner for each kind of object that the Windows code
// opens, which closes it on every return path, so that no early return
// leaks one (as base::win::ScopedHandle does).
#ifndef PATCHLAUNCHER_PLATFORM_WINDOWS_SCOPED_H_
#define PATCHLAUNCHER_PLATFORM_WINDOWS_SCOPED_H_

#include "platform/windows/wide.h"

namespace platform {

// Owns one object of Traits' kind, or none: closes it (Traits::Close) when
// it goes out of scope or is given another, unless it was released first.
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

// A kernel object's handle (CloseHandle), of a call that gives null when it
// fails.
struct KernelHandleTraits {
  using Type = HANDLE;
  static bool IsValid(HANDLE h) { return h != nullptr; }
  static void Close(HANDLE h) { ::CloseHandle(h); }
};
using ScopedHandle = Scoped<KernelHandleTraits>;

// The same of a call that gives INVALID_HANDLE_VALUE when it fails
// (CreateFileW, CreateToolhelp32Snapshot).
struct FileHandleTraits {
  using Type = HANDLE;
  static bool IsValid(HANDLE h) {
    return h != nullptr && h != INVALID_HANDLE_VALUE;
  }
  static void Close(HANDLE h) { ::CloseHandle(h); }
};
using ScopedFileHandle = Scoped<FileHandleTraits>;

// Memory that a call gave with LocalAlloc (LocalFree): security
// descriptors, SIDs from their text, token records.
struct LocalMemoryTraits {
  using Type = HLOCAL;
  static bool IsValid(HLOCAL h) { return h != nullptr; }
  static void Close(HLOCAL h) { ::LocalFree(h); }
};
using ScopedLocal = Scoped<LocalMemoryTraits>;

// An open registry key (RegCloseKey).
struct RegistryKeyTraits {
  using Type = HKEY;
  static bool IsValid(HKEY h) { return h != nullptr; }
  static void Close(HKEY h) { ::RegCloseKey(h); }
};
using ScopedKey = Scoped<RegistryKeyTraits>;

// A loaded DLL (FreeLibrary).
struct LibraryTraits {
  using Type = HMODULE;
  static bool IsValid(HMODULE h) { return h != nullptr; }
  static void Close(HMODULE h) { ::FreeLibrary(h); }
};
using ScopedLibrary = Scoped<LibraryTraits>;

}  // namespace platform

#endif  // PATCHLAUNCHER_PLATFORM_WINDOWS_SCOPED_H_
