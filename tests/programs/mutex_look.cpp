// Records what Windows answers to a look at a named mutex, call by call, as
// a run looks (platform.h's LookAtMutex and WaitForMutex): OpenMutexW with
// SYNCHRONIZE, MUTEX_MODIFY_STATE and READ_CONTROL, GetSecurityInfo's
// owner, and WaitForSingleObject, a mutex that the wait gave released at
// once. Each mutex is made by a thread of this program, as another program
// would make it (held, let go or left abandoned when the thread ends), and
// mutex_look.exe prints one line a mutex:
//   NAME open=E [owner=OWNER] [waitMS=W ...]
// E is OpenMutexW's error (0: opened), OWNER "none" or the owner's SID, W
// each wait's answer. Then "done".

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// What the thread that makes a mutex does with it once it holds it.
enum class Then { kNone, kHold, kRelease, kAbandon };  // kNone: never made

struct Maker {
  const wchar_t* name;
  const wchar_t* sddl;  // null: no security descriptor
  Then then;
  DWORD afterMs;             // when it lets go or ends, from the look's start
  std::vector<DWORD> waits;  // the looks' waits, in ms
};

// Owners and rights as the makers a run meets give them: none, as Wine
// gives a mutex made without a security descriptor; a user's account with
// rights for anyone; the administrators with rights for them alone; and
// rights for SYSTEM alone, which shut this program out.
const Maker kMakers[] = {
    {L"missing", nullptr, Then::kNone, 0, {0}},
    {L"nobody_held", nullptr, Then::kHold, 0, {0}},
    {L"nobody_free", nullptr, Then::kRelease, 0, {0}},
    {L"nobody_abandoned", nullptr, Then::kAbandon, 0, {0, 0}},
    {L"nobody_released_in_wait", nullptr, Then::kRelease, 300, {5000}},
    {L"nobody_abandoned_in_wait", nullptr, Then::kAbandon, 300, {5000}},
    {L"nobody_held_past_wait", nullptr, Then::kHold, 0, {200}},
    {L"user_held", L"O:S-1-5-21-1-2-3-1001D:(A;;GA;;;WD)", Then::kHold, 0, {0}},
    {L"administrators_held",
     L"O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)",
     Then::kHold,
     0,
     {0}},
    {L"system_only", L"O:SYD:P(A;;GA;;;SY)", Then::kHold, 0, {0}},
};

struct Holder {
  const Maker* maker;
  HANDLE ready;  // set once it holds the mutex
  HANDLE go;     // set when the look starts
};

std::wstring NameOf(const Maker& m) {
  return std::wstring(L"Global\\PatchLauncherLook.") + m.name;
}

DWORD WINAPI Hold(void* parameter) {
  const Holder& h = *static_cast<Holder*>(parameter);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
  if (h.maker->sddl != nullptr &&
      !::ConvertStringSecurityDescriptorToSecurityDescriptorW(
          h.maker->sddl, SDDL_REVISION_1, &attributes.lpSecurityDescriptor,
          nullptr)) {
    return 1;
  }
  HANDLE mutex = ::CreateMutexW(&attributes, TRUE, NameOf(*h.maker).c_str());
  // One let go at once is free before the look starts.
  const bool freeAtOnce =
      h.maker->then == Then::kRelease && h.maker->afterMs == 0;
  if (freeAtOnce) ::ReleaseMutex(mutex);
  ::SetEvent(h.ready);
  ::WaitForSingleObject(h.go, INFINITE);
  ::Sleep(h.maker->afterMs);
  if (h.maker->then == Then::kAbandon) return 0;  // held as the thread ends
  if (h.maker->then == Then::kRelease && !freeAtOnce) ::ReleaseMutex(mutex);
  ::Sleep(INFINITE);  // the mutex lives on with this handle
  return 0;
}

std::string OwnerOf(HANDLE mutex) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(mutex, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION,
                        &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS) {
    return "unread";
  }
  std::string text = "none";
  wchar_t* sid = nullptr;
  if (owner != nullptr && ::ConvertSidToStringSidW(owner, &sid)) {
    text.assign(sid, sid + ::lstrlenW(sid));
    ::LocalFree(sid);
  }
  ::LocalFree(descriptor);
  return text;
}

void Look(const Maker& m, HANDLE go) {
  ::SetEvent(go);
  HANDLE mutex = ::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE | READ_CONTROL,
                              FALSE, NameOf(m).c_str());
  std::printf("%ls open=%lu", m.name, mutex != nullptr ? 0 : ::GetLastError());
  if (mutex != nullptr) {
    std::printf(" owner=%s", OwnerOf(mutex).c_str());
    for (DWORD ms : m.waits) {
      const DWORD wait = ::WaitForSingleObject(mutex, ms);
      if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
        ::ReleaseMutex(mutex);
      }
      std::printf(" wait%lu=%lu", ms, wait);
    }
    ::CloseHandle(mutex);
  }
  std::printf("\n");
}

}  // namespace

int wmain() {
  for (const Maker& m : kMakers) {
    if (m.then == Then::kNone) {
      Look(m, ::CreateEventW(nullptr, TRUE, FALSE, nullptr));
      continue;
    }
    Holder h{&m, ::CreateEventW(nullptr, TRUE, FALSE, nullptr),
             ::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    HANDLE thread = ::CreateThread(nullptr, 0, Hold, &h, 0, nullptr);
    if (thread == nullptr ||
        ::WaitForSingleObject(h.ready, 10000) != WAIT_OBJECT_0) {
      return 2;
    }
    // An abandoned mutex is abandoned once its thread has ended.
    if (m.then == Then::kAbandon && m.afterMs == 0) {
      ::SetEvent(h.go);
      ::WaitForSingleObject(thread, 10000);
    }
    Look(m, h.go);
  }
  std::printf("done\n");
  std::fflush(stdout);
  // The holders' threads sleep for good: the process ends them.
  ::ExitProcess(0);
}
