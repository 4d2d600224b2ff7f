// Windows implementation of PatchDeploy's time of day and of its log: who
// may write a folder, a folder only the administrators may write, and the
// log file opened without following a link.

// windows.h first: the other Windows headers need its types.
#include "platform/windows/wide.h"

#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "platform/deploy.h"
#include "platform/windows/scoped.h"
#include "platform/windows/utf8.h"

namespace platform {
namespace {

constexpr std::uint64_t kTicksPerMs = 10000;  // FILETIME's 100 ns units

// NT SERVICE\TrustedInstaller, which owns the Windows folder's files.
constexpr wchar_t kTrustedInstaller[] =
    L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

// Converts the string to a SID on each call, which ScopedLocal frees. A failed conversion gives
// false, so TrusteeOf goes on to its next test.
bool IsTrustedInstaller(PSID sid) {
  ScopedLocal installer;
  return ::ConvertStringSidToSidW(kTrustedInstaller, installer.receive()) &&
         ::EqualSid(sid, installer.get());
}

// Compares sid with the user of the process token, not with its groups. A failure to open or read
// the token counts as no match.
bool IsOwnAccount(PSID sid) {
  ScopedHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY,
                          token.receive())) {
    return false;
  }
  // Holds the TOKEN_USER record and, behind it, the SID that its User.Sid points to, so the buffer
  // must outlive the comparison.
  std::vector<BYTE> buffer(512);
  DWORD size = 0;
  return ::GetTokenInformation(token.get(), TokenUser, buffer.data(),
                               DWORD(buffer.size()), &size) &&
         ::EqualSid(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid,
                    sid);
}

// The first match wins, so the order matters: a process running as SYSTEM gets kSystem for its own
// SID, not kOwnAccount.
Trustee TrusteeOf(PSID sid) {
  if (sid == nullptr || !::IsValidSid(sid)) return Trustee::kOther;
  if (::IsWellKnownSid(sid, WinLocalSystemSid)) return Trustee::kSystem;
  if (::IsWellKnownSid(sid, WinBuiltinAdministratorsSid)) {
    return Trustee::kAdministrators;
  }
  if (::IsWellKnownSid(sid, WinCreatorOwnerSid)) return Trustee::kCreatorOwner;
  if (::IsWellKnownSid(sid, WinCreatorOwnerRightsSid)) {
    return Trustee::kOwnerRights;
  }
  if (IsTrustedInstaller(sid)) return Trustee::kTrustedInstaller;
  if (IsOwnAccount(sid)) return Trustee::kOwnAccount;
  return Trustee::kOther;
}

// An entry of the DACL; one of a kind these terms do not hold counts as
// anyone's, allowing everything.
AccessEntry EntryOf(const ACE_HEADER* header) {
  // An inherit-only entry does not apply to the folder itself, only to what is made inside it.
  const bool inheritOnly = (header->AceFlags & INHERIT_ONLY_ACE) != 0;
  if (header->AceType == ACCESS_ALLOWED_ACE_TYPE ||
      header->AceType == ACCESS_DENIED_ACE_TYPE) {
    // Both kinds have the same layout.
    const auto* ace = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(header);
    // The SID lies inside the entry itself, beginning at SidStart, so that field's address serves
    // as the PSID.
    return {TrusteeOf(const_cast<DWORD*>(&ace->SidStart)),
            header->AceType == ACCESS_ALLOWED_ACE_TYPE, inheritOnly, ace->Mask};
  }
  return {Trustee::kOther, true, inheritOnly, GENERIC_ALL};
}

}  // namespace

TimeOfDay ReadTimeOfDay() {
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  TimeOfDay time{};
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  // The result still counts from FILETIME's start in 1601, not from 1970; 25,000 ticks give 2 ms.
  time.utcMs = ((std::uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime) /
               kTicksPerMs;
  TIME_ZONE_INFORMATION zone{};
  // Windows defines the bias as UTC minus local time: Bias -60 with DaylightBias -60 gives -120, a
  // clock two hours ahead of UTC.
  switch (::GetTimeZoneInformation(&zone)) {
    case TIME_ZONE_ID_DAYLIGHT:
      time.biasMinutes = zone.Bias + zone.DaylightBias;
      break;
    case TIME_ZONE_ID_STANDARD:
      time.biasMinutes = zone.Bias + zone.StandardBias;
      break;
    case TIME_ZONE_ID_UNKNOWN:  // a zone without daylight time
      time.biasMinutes = zone.Bias;
      break;
    // When the zone cannot be read, local time is taken to be UTC.
    default:
      time.biasMinutes = 0;
  }
  return time;
}

std::uint32_t CurrentThreadId() { return ::GetCurrentThreadId(); }

long ReadFolderSecurity(const char16_t* folder, FolderSecurity* security) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  ScopedLocal descriptor;
  // owner and dacl point into the descriptor's memory, so both must be read before it is freed on
  // return. On failure *security stays untouched.
  const DWORD status = ::GetNamedSecurityInfoW(
      Wide(folder), SE_FILE_OBJECT,
      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
      &dacl, nullptr, descriptor.receive());
  if (status != ERROR_SUCCESS) return static_cast<long>(status);
  security->owner = TrusteeOf(owner);
  // A missing DACL allows everyone everything, while an empty one allows nobody anything; entries
  // is empty in both cases, and only hasDacl tells them apart.
  security->hasDacl = dacl != nullptr;
  security->entries.clear();
  for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (::GetAce(dacl, i, &ace)) {
      security->entries.push_back(EntryOf(static_cast<ACE_HEADER*>(ace)));
    }
  }
  return kErrorSuccess;
}

bool CreateAdministratorsFolder(const char16_t* folder, long* error) {
  ScopedLocal descriptor;
  // P keeps the parent's entries out, and OICI hands these three on to files and subfolders.
  // SYSTEM and the administrators get full access, the built-in users a narrower mask.
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(
          L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)",
          SDDL_REVISION_1, descriptor.receive(), nullptr)) {
    *error = static_cast<long>(::GetLastError());
    return false;
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
  // The rights are there from the moment the folder exists. A folder already there makes the call
  // fail and keeps its own rights.
  const bool made = ::CreateDirectoryW(Wide(folder), &attributes) != 0;
  *error = made ? 0 : static_cast<long>(::GetLastError());
  return made;
}

Handle OpenLogFile(const char16_t* path, std::uint64_t* size, long* error) {
  // Append access without FILE_WRITE_DATA puts each write at the end of the file. A link is opened
  // itself, not its target, so the check below can see it. Delete sharing is not granted, so the
  // file cannot be renamed while this handle is open.
  ScopedFileHandle file(::CreateFileW(
      Wide(path), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid()) {
    *error = static_cast<long>(::GetLastError());
    return kNoHandle;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  LARGE_INTEGER bytes{};
  constexpr DWORD kNotPlain =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  // Asks the handle, not the path, so the answers concern the very file that was opened. A hard
  // link shows in no attribute, hence the link count. Each failure here reports
  // ERROR_ACCESS_DENIED.
  if (!::GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & kNotPlain) != 0 || info.nNumberOfLinks != 1 ||
      !::GetFileSizeEx(file.get(), &bytes)) {
    *error = ERROR_ACCESS_DENIED;
    return kNoHandle;
  }
  *size = static_cast<std::uint64_t>(bytes.QuadPart);
  // The caller now owns the handle and ends it with CloseLogFile.
  return FromHandle(file.release());
}

bool AppendToLogFile(Handle file, const std::u16string& text) {
  if (text.empty()) return true;
  const std::vector<char> utf8 = Utf8Of(text);
  DWORD written = 0;
  // Text that yields no bytes and a short write both count as failure; after a short write, part
  // of the text is already in the file.
  return !utf8.empty() &&
         ::WriteFile(ToHandle(file), utf8.data(), DWORD(utf8.size()), &written,
                     nullptr) &&
         written == DWORD(utf8.size());
}

void CloseLogFile(Handle file) { ::CloseHandle(ToHandle(file)); }

// Without MOVEFILE_COPY_ALLOWED a move to another volume fails.
bool RenameReplacing(const char16_t* from, const char16_t* to) {
  return ::MoveFileExW(Wide(from), Wide(to), MOVEFILE_REPLACE_EXISTING) != 0;
}

}  // namespace platform
