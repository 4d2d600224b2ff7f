// What a named job is to Wine, for the record that the host's jobs are held
// to, and who holds a handle of one:
//   job_name.exe make NAME COMMAND   makes the job NAME without a security
//                                    descriptor (no owner under Wine), starts
//                                    COMMAND in it, closes every handle and
//                                    ends, as a program that holds a run's
//                                    job name first would
//   job_name.exe holders NAME        prints "none" when NAME opens no job;
//                                    else "open", then "holder EXE" for each
//                                    other process that holds a handle of a
//                                    job with the right to query it alone,
//                                    as the launcher hands them out
// Status 0; 2 for a usage or system error.

#include <windows.h>

#include <tlhelp32.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// SystemHandleInformation's entries (NtQuerySystemInformation class 16),
// which Wine answers with the handles of every process.
struct HandleEntry {
  ULONG ownerPid;
  BYTE objectType;
  BYTE flags;
  USHORT handle;
  PVOID object;
  ULONG access;
};
struct HandleList {
  ULONG count;
  HandleEntry entries[1];
};
using QuerySystemFn = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);

int Make(const wchar_t* name, const wchar_t* command) {
  HANDLE job = ::CreateJobObjectW(nullptr, name);
  if (job == nullptr) return 2;
  std::wstring line = command;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE,
                        CREATE_SUSPENDED, nullptr, nullptr, &startup,
                        &process)) {
    return 2;
  }
  ::AssignProcessToJobObject(job, process.hProcess);
  ::ResumeThread(process.hThread);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  ::CloseHandle(job);
  return 0;
}

std::string ImageName(DWORD processId) {
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  std::string name = "?";
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more;
       more = ::Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID != processId) continue;
    char utf8[MAX_PATH * 3];
    ::WideCharToMultiByte(CP_UTF8, 0, entry.szExeFile, -1, utf8, sizeof utf8,
                          nullptr, nullptr);
    name = utf8;
  }
  ::CloseHandle(snapshot);
  return name;
}

int Holders(const wchar_t* name) {
  HANDLE job = ::OpenJobObjectW(JOB_OBJECT_QUERY, FALSE, name);
  if (job == nullptr) {
    std::printf("none\n");
    return 0;
  }
  std::printf("open\n");
  const auto query =
      reinterpret_cast<QuerySystemFn>(reinterpret_cast<void*>(::GetProcAddress(
          ::GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  std::vector<BYTE> buffer(1 << 22);
  ULONG size = 0;
  if (query == nullptr ||
      query(16, buffer.data(), ULONG(buffer.size()), &size) != 0) {
    return 2;
  }
  const auto* list = reinterpret_cast<const HandleList*>(buffer.data());
  const DWORD self = ::GetCurrentProcessId();
  // The kind of object a job is, as this process's own handle shows it.
  int jobType = -1;
  for (ULONG i = 0; i < list->count; ++i) {
    const HandleEntry& e = list->entries[i];
    if (e.ownerPid == self && e.handle == USHORT(UINT_PTR(job))) {
      jobType = e.objectType;
    }
  }
  for (ULONG i = 0; i < list->count; ++i) {
    const HandleEntry& e = list->entries[i];
    if (e.ownerPid != self && e.objectType == jobType &&
        e.access == JOB_OBJECT_QUERY) {
      std::printf("holder %s\n", ImageName(e.ownerPid).c_str());
    }
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring verb = argc > 1 ? argv[1] : L"";
  if (verb == L"make" && argc == 4) return Make(argv[2], argv[3]);
  if (verb == L"holders" && argc == 3) return Holders(argv[2]);
  return 2;
}
