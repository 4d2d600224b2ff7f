// Windows implementation of the process snapshot and control operations,
// and of a process's session.

// windows.h first: the other Windows headers need its types.
#include "platform/windows/wide.h"

#include <tlhelp32.h>

#include "platform/platform.h"
#include "platform/text.h"

namespace platform {
namespace {

bool CopyEntry(const PROCESSENTRY32W& from, ProcessEntry* to) {
  to->processId = from.th32ProcessID;
  text::Copy(to->exeFile, kMaxPath, Narrow(from.szExeFile));
  return true;
}

}  // namespace

Handle CreateProcessSnapshot() {
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  return snapshot == INVALID_HANDLE_VALUE ? kNoHandle : FromHandle(snapshot);
}

bool FirstProcess(Handle snapshot, ProcessEntry* entry) {
  PROCESSENTRY32W record{};
  record.dwSize = sizeof(record);
  return ::Process32FirstW(ToHandle(snapshot), &record) &&
         CopyEntry(record, entry);
}

bool NextProcess(Handle snapshot, ProcessEntry* entry) {
  PROCESSENTRY32W record{};
  record.dwSize = sizeof(record);
  return ::Process32NextW(ToHandle(snapshot), &record) &&
         CopyEntry(record, entry);
}

Handle OpenProcessById(std::uint32_t access, std::uint32_t processId,
                       long* error) {
  HANDLE process = ::OpenProcess(access, FALSE, processId);
  if (process == nullptr && error != nullptr) {
    *error = static_cast<long>(::GetLastError());
  }
  return FromHandle(process);
}

void EndProcess(Handle process, std::uint32_t exitCode) {
  ::TerminateProcess(ToHandle(process), exitCode);
}

bool WaitForHandle(Handle object, std::uint32_t timeoutMs) {
  return ::WaitForSingleObject(ToHandle(object), timeoutMs) == WAIT_OBJECT_0;
}

void CloseSystemHandle(Handle handle) { ::CloseHandle(ToHandle(handle)); }

bool GetProcessSession(std::uint32_t processId, std::uint32_t* session) {
  DWORD id = 0;
  if (!::ProcessIdToSessionId(processId, &id)) return false;
  *session = id;
  return true;
}

}  // namespace platform
