// Windows implementation of the process snapshot, a process's session, the
// processes of a job and the clock.

// windows.h first: the other Windows headers need its types.
#include "platform/windows/wide.h"

#include <tlhelp32.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "platform/text.h"
#include "platform/windows/scoped.h"

namespace platform {

static_assert(kWaitAccess == SYNCHRONIZE);

namespace {

bool CopyEntry(const PROCESSENTRY32W& from, ProcessEntry* to) {
  to->processId = from.th32ProcessID;
  to->parentProcessId = from.th32ParentProcessID;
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

void CloseSystemHandle(Handle handle) { ::CloseHandle(ToHandle(handle)); }

std::uint32_t OwnProcessId() { return ::GetCurrentProcessId(); }

bool GetProcessCreationTime(std::uint32_t processId, std::uint64_t* time) {
  // PROCESS_QUERY_LIMITED_INFORMATION, of Vista and later.
  const ScopedHandle process(::OpenProcess(0x1000, FALSE, processId));
  FILETIME created, exited, kernel, user;
  if (!process.valid() ||
      !::GetProcessTimes(process.get(), &created, &exited, &kernel, &user)) {
    return false;
  }
  *time = std::uint64_t{created.dwHighDateTime} << 32 | created.dwLowDateTime;
  return true;
}

bool GetProcessSession(std::uint32_t processId, std::uint32_t* session) {
  DWORD id = 0;
  if (!::ProcessIdToSessionId(processId, &id)) return false;
  *session = id;
  return true;
}

std::uint32_t TickCount() { return ::GetTickCount(); }

bool ListJobProcesses(Handle job, std::vector<std::uint32_t>* processIds) {
  // The list is declared with room for one identifier; the others follow it
  // in the buffer. They are read from the buffer's bytes, not through the
  // one-element array, which the compiler may take for all there is.
  constexpr std::size_t kIds =
      offsetof(JOBOBJECT_BASIC_PROCESS_ID_LIST, ProcessIdList);
  for (std::size_t room = 64;; room *= 4) {
    std::vector<ULONG_PTR> buffer(kIds / sizeof(ULONG_PTR) + room);
    const DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(ULONG_PTR));
    auto* list =
        reinterpret_cast<JOBOBJECT_BASIC_PROCESS_ID_LIST*>(buffer.data());
    if (!::QueryInformationJobObject(ToHandle(job), JobObjectBasicProcessIdList,
                                     list, bytes, nullptr) &&
        ::GetLastError() != ERROR_MORE_DATA) {
      return false;
    }
    if (list->NumberOfProcessIdsInList < list->NumberOfAssignedProcesses &&
        room < 65536) {
      continue;  // more came than there was room for
    }
    const auto* ids =
        reinterpret_cast<const unsigned char*>(buffer.data()) + kIds;
    processIds->clear();
    // Windows fills every place the buffer has after the header: all room
    // of them, the last one too.
    const DWORD count = list->NumberOfProcessIdsInList;
    for (DWORD i = 0; i < count && i < room; ++i) {
      ULONG_PTR id = 0;
      std::memcpy(&id, ids + i * sizeof(ULONG_PTR), sizeof id);
      processIds->push_back(static_cast<std::uint32_t>(id));
    }
    return true;
  }
}

}  // namespace platform
