// Whether the collected patches carry an Authenticode signature, read from
// their PE headers on every system, and on Windows whether it verifies:
// Smart App Control refuses to start an unsigned program it does not know.
#ifndef PATCHLAUNCHER_PREVIEW_SIGNATURE_H_
#define PATCHLAUNCHER_PREVIEW_SIGNATURE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "preview/plan.h"

// What a file's headers say of its signature.
enum class ImageSignature {
  kSigned,        // a certificate table led by a PKCS#7 signature's header
  kUnsigned,      // a Windows program without a certificate table
  kDamaged,       // a certificate table that Windows cannot read
  kNotAnImage,    // no Windows program at all
  kNotInspected,  // the file, or headers that far in, could not be read
  kNeedMore,      // ReadImageHeaders only: more of the file's start is needed
};

struct ImageHeaders {
  ImageSignature kind = ImageSignature::kNotInspected;
  std::u16string detail;  // why, in a few words; empty for kSigned
  // The certificate table (data directory 4, whose address is an offset
  // in the file): kSigned only.
  std::uint64_t tableOffset = 0;
  std::uint32_t tableSize = 0;
  std::uint64_t needed = 0;  // kNeedMore: how many bytes of the file's start
};

// What the first size bytes of a file of fileSize bytes say; nothing past
// them is read. kSigned here still wants the table's first header checked
// (CheckCertificateHeader); kNeedMore asks for more of the file's start.
ImageHeaders ReadImageHeaders(const std::uint8_t* bytes, std::size_t size,
                              std::uint64_t fileSize);

// headers (kSigned) once the first size bytes at its table's offset are
// read: still kSigned when they are a WIN_CERTIFICATE header of revision
// 2.0 and type PKCS_SIGNED_DATA whose length fits the table, kDamaged when
// not.
ImageHeaders CheckCertificateHeader(ImageHeaders headers,
                                    const std::uint8_t* bytes,
                                    std::size_t size);

// The verdict of the file at path, from a few KB of its start (at most
// 64 KB, for a PE header far into the file) and the 8 bytes of its
// certificate table's first header; never kNeedMore.
ImageHeaders InspectImageFile(const char16_t* path);

// Findings about the signatures of the collected patches (package: the
// package folder, ending in a backslash), in the patches' order:
//   patch_unsigned                     no certificate table
//   patch_signature_damaged            a table Windows cannot read
//   patch_not_an_image                 no Windows program at all
//   patch_not_inspected                the file could not be read
//   patch_signature_not_verified       verifyTrust: Windows does not trust
//                                      the signature here
//   patch_signature_revocation_unknown verifyTrust: whether a certificate
//                                      was revoked is not known offline
// With verifyTrust, the signatures that the headers show are also put to
// Windows (where the platform can check them), offline. The number of
// signatures that the headers show and that were not put to Windows, or
// that Windows could not check here (no Windows trust, as on Linux): read,
// and not known to be trusted.
int AddSignatureFindings(const std::u16string& package,
                         const std::vector<PlanPatch>& patches,
                         bool verifyTrust, std::vector<Finding>* findings);

#endif  // PATCHLAUNCHER_PREVIEW_SIGNATURE_H_
