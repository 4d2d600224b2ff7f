// Operations that only the tools beside the launcher use (the preview): its
// output, its reading of files and of whole registry keys, all read only.
// The launcher never links them. platform/windows/tools.cpp implements them
// with Win32, platform/host/tools.cpp without Windows.
#ifndef PATCHLAUNCHER_PLATFORM_TOOLS_H_
#define PATCHLAUNCHER_PLATFORM_TOOLS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform {

// Writes text to the standard output or the standard error: a console gets
// it as text (WriteConsoleW), a file or a pipe as UTF-8 (WriteFile). False
// when it cannot be written.
bool WriteStandardOutput(const std::u16string& text);
bool WriteStandardError(const std::u16string& text);

// The full path of this program's own executable (GetModuleFileNameW with
// no module, as long as it is); false when it cannot be had.
bool GetProgramPath(std::u16string* path);

// The full path of path, resolved against the current directory with its
// "." and ".." segments taken out (GetFullPathNameW). False when it cannot
// be formed.
bool GetFullPath(const char16_t* path, std::u16string* full);

// A full path as this system's own tools name it, for a file URI: on
// Windows the path itself, elsewhere the system's path of the file that the
// Windows path names (Z:\tmp\pkg\ is /tmp/pkg/).
std::u16string NativePath(const std::u16string& path);

// Opens a file for reading, others may read it too (CreateFileW with
// GENERIC_READ). kNoHandle when it cannot be opened, or is a named pipe, a
// device or a socket: opening never waits for one that a system other than
// Windows keeps in a folder, and none is read.
Handle OpenFileForReading(const char16_t* path);

// Reads up to size bytes at the file's position (ReadFile); *read is 0 at
// the end of the file. False when the read fails.
bool ReadFromFile(Handle file, std::uint8_t* buffer, std::uint32_t size,
                  std::uint32_t* read);

// Closes a file that OpenFileForReading opened (CloseHandle).
void CloseFile(Handle file);

// The computer's name (GetComputerNameW: its NetBIOS name); false when it
// cannot be had.
bool GetMachineName(std::u16string* name);

// Whether this program runs elevated: 1 yes, 0 no, -1 when it cannot be
// told (the token's TokenElevation; where Windows has none, membership of
// the Administrators group, which before UAC is all there is).
int IsElevated();

// True when this system has a registry of its own (Windows does).
bool HasMachineRegistry();

// A value as ReadRegistryValues reads it.
struct RegistryValue {
  std::u16string name;
  // 0 when it was read: its type, its size, and its first bytes in data, all
  // of them unless it holds more than the read offered; the query's status
  // otherwise.
  long status = 0;
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
  std::uint64_t size = 0;  // the whole data's, as the registry gives it
};

// The maxBytes of ReadRegistryValues that reads each value whole.
constexpr std::uint32_t kWholeValue = 0xFFFFFFFF;

// The values of HKEY_LOCAL_MACHINE\subKey in the view of access that names
// lists, read only (RegOpenKeyExW with KEY_QUERY_VALUE, RegQueryValueExW for
// each name). With maxBytes kWholeValue each is read whole, sized by the
// registry: asked with no buffer first, then with a buffer of the size it
// gave, again with the new size while it grows (a few times at most, then
// its status is kErrorMoreData). With any other maxBytes, into a buffer of
// that many bytes: a value that holds more keeps its size and no data, since
// Windows writes none of it then, so no value takes more than maxBytes. A
// name the key does not hold is left out; one that cannot be read otherwise
// is kept with its status. Returns the status of opening the key; values is
// filled only on kErrorSuccess.
long ReadRegistryValues(const char16_t* subKey, std::uint32_t access,
                        const std::vector<std::u16string>& names,
                        std::uint32_t maxBytes,
                        std::vector<RegistryValue>* values);

// --- Names and entries in a package ------------------------------------------

// name in the upper case by which Windows compares file names, unit by unit
// (RtlUpcaseUnicodeChar of ntdll, the table NTFS folds names by): two names
// with the same upper case name one file on Windows.
std::u16string UpcaseFileName(const std::u16string& name);

// What an entry of a folder that is not a folder is.
enum class EntryKind { kFile, kPipe, kDevice, kSocket };

// What the entry at path is, through links, as opening it would find it.
// Windows keeps no named pipes, devices or sockets in a folder, so its side
// answers kFile always; a system that has them in its file system (Linux)
// tells them apart. kFile too when it cannot be told.
EntryKind KindOfEntry(const char16_t* path);

// --- The volume a folder lies on ------------------------------------------

// Whether folder lies on a network drive: 1 yes, 0 no, -1 when it cannot be
// told. The type of its volume's root (GetVolumePathNameW, then
// GetDriveTypeW is DRIVE_REMOTE), a UNC share's root included.
int IsOnNetworkDrive(const char16_t* folder);

// The name of the file system of folder's volume, as Windows names it
// ("NTFS", "FAT32", "exFAT", "FAT", "ReFS"): GetVolumePathNameW, then
// GetVolumeInformationW. False when it cannot be had.
bool GetFileSystemName(const char16_t* folder, std::u16string* name);

// True when a directory search (FindFirstFileExW) lists a folder's names in
// the order its volume keeps them: sorted on NTFS, as they were written on
// FAT and exFAT. False where the listing sorts them itself.
bool ListsInVolumeOrder();

// --- Signatures -------------------------------------------------------------

// Reads up to size bytes at offset from the file's start (SetFilePointerEx,
// ReadFile), fewer only at the end of the file: *read is 0 past it. False
// when the read fails.
bool ReadFileAt(Handle file, std::uint64_t offset, std::uint8_t* buffer,
                std::uint32_t size, std::uint32_t* read);

// The size in bytes of a file that OpenFileForReading opened
// (GetFileSizeEx). False when it cannot be had.
bool GetOpenFileSize(Handle file, std::uint64_t* size);

// Whether Windows trusts the file's embedded Authenticode signature, as
// WinVerifyTrust answers it: *status 0 when it does, its HRESULT otherwise.
// No user interface, and revocation of the whole chain from what this
// machine has cached only: nothing goes to the network. False, with
// *status untouched, when it cannot be checked here (no wintrust.dll or no
// WinVerifyTrust in the system folder; a system without Windows' trust).
bool VerifyFileSignature(const char16_t* path, long* status);

// --- Authenticode, checked by the program itself --------------------------

// A run of bytes of a file.
struct ByteRange {
  std::uint64_t offset;
  std::uint64_t size;
};

// The three verdicts on one signature, kept apart.
enum class SignatureIntegrity {
  kIntact,      // the digest of the file's signed ranges is the signed one,
                // and the signer's key signed it
  kTampered,    // a digest or the signature over them does not match
  kCannotCheck  // it cannot be recomputed or read here (never "intact")
};
enum class SignatureChain {
  kTrusted,    // it leads, for signing code, to a certificate of the anchors
  kUntrusted,  // it does not (why in chainDetail)
  kNotChecked  // no anchors were given
};
enum class SignatureTimestamp {
  kVerified,    // a timestamp whose token verifies, of an authority that
                // leads to the anchors: the signing time is proven
  kAbsent,      // none: the signature ends with its certificate
  kBad,         // a timestamp that does not verify (why in timestampDetail)
  kUntrusted,   // its token verifies, but its authority does not lead to
                // the anchors: the time is not counted
  kNotChecked,  // its token verifies; no anchors were given
};

// One signature's verdicts, each with its reason in a few words.
struct SignatureCheck {
  std::u16string digestName;  // "SHA-256"; empty when it cannot be told
  std::u16string signer;      // its signer's subject, as the certificate says
  SignatureIntegrity integrity = SignatureIntegrity::kCannotCheck;
  std::u16string integrityDetail;
  SignatureChain chain = SignatureChain::kNotChecked;
  std::u16string chainDetail;  // kTrusted: the anchor it leads to
  SignatureTimestamp timestamp = SignatureTimestamp::kAbsent;
  std::u16string timestampDetail;  // kVerified: the time and authority
  std::u16string signerExpires;    // the signer certificate's end, UTC
};

// What a check is given: the open file, the ranges its digest covers (as
// the image's format names them), the signature (DER PKCS#7 SignedData) and
// the anchors to trust (PEM certificates; null: none given).
struct AuthenticodeRequest {
  Handle file;
  const std::vector<ByteRange>* hashed;
  const std::uint8_t* signature;
  std::size_t signatureSize;
  const std::vector<std::uint8_t>* anchors;
};

// Checks an Authenticode signature with the program's own cryptography: the
// first check is of the signature itself, one more for each of its nested
// signatures (at most 8). Every length in it is checked, the chain walk is
// capped, and nothing goes to the network. False when this program does not
// check signatures itself: on Windows, Windows' own trust does
// (VerifyFileSignature).
bool CheckAuthenticode(const AuthenticodeRequest& request,
                       std::vector<SignatureCheck>* checks);

// How many certificates the PEM text holds, to trust for CheckAuthenticode;
// false, with why, when it holds none or one that cannot be read, or when
// this program does not check signatures itself.
bool ReadTrustAnchors(const std::vector<std::uint8_t>& pem, std::size_t* count,
                      std::u16string* error);

}  // namespace platform

#endif  // PATCHLAUNCHER_PLATFORM_TOOLS_H_
