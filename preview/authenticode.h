// Where an Authenticode signature lives in a PE image and what it covers,
// read from the image's bytes with no cryptography: the headers, the byte
// ranges that the signed digest is of, and the PKCS#7 blob of the first
// WIN_CERTIFICATE entry. Every length is checked against what was read.
#ifndef PATCHLAUNCHER_PREVIEW_AUTHENTICODE_H_
#define PATCHLAUNCHER_PREVIEW_AUTHENTICODE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/tools.h"

// What a file's headers say of its signature.
enum class ImageSignature {
  kSigned,        // a certificate table, whose first entry ReadSignatureBlob
                  // then judges
  kUnsigned,      // a Windows program without a certificate table
  kDamaged,       // a certificate table that Windows cannot read
  kNotAnImage,    // no Windows program at all
  kNotInspected,  // the file, or headers that far in, could not be read
};

// The most of a file's start that the headers are read from: a PE header
// and its section table further in are not inspected.
constexpr std::size_t kImageStartBytes = 64 * 1024;

struct ImageHeaders {
  ImageSignature kind = ImageSignature::kNotInspected;
  std::u16string detail;  // why, in a few words; empty for kSigned
  // The certificate table (data directory 4, whose address is an offset
  // in the file): kSigned only.
  std::uint64_t tableOffset = 0;
  std::uint32_t tableSize = 0;
  // kSigned: the ranges that Authenticode's digest is of, in order, as
  // Windows hashes them: the file up to its certificate table, less the
  // checksum and the table's directory entry. Empty when they cannot be
  // formed; unhashable says why.
  std::vector<platform::ByteRange> hashed;
  std::u16string unhashable;
};

// What a file of fileSize bytes says, from its first size bytes: all of it,
// or its first kImageStartBytes. Nothing past them is read.
ImageHeaders ReadImageHeaders(const std::uint8_t* bytes, std::size_t size,
                              std::uint64_t fileSize);

// The most of a certificate table that is read.
constexpr std::uint32_t kMostTableBytes = 1024 * 1024;

// The signature in a certificate table, as its first entry holds it.
struct SignatureBlob {
  bool readable = false;   // false: a table Windows cannot read (why in
  std::u16string damaged;  // damaged)
  std::size_t offset = 0;  // the PKCS#7 SignedData within the table
  std::size_t size = 0;
  // Bytes of the table that no signature covers: after the signature's own
  // DER (more than the zeros that align it), or entries after the first.
  // Empty when there are none.
  std::u16string uncovered;
};

// The first entry of a certificate table of size bytes: a WIN_CERTIFICATE
// of revision 2.0 and type PKCS_SIGNED_DATA whose length fits the table,
// holding one DER value that fits the entry.
SignatureBlob ReadSignatureBlob(const std::uint8_t* table, std::size_t size);

#endif  // PATCHLAUNCHER_PREVIEW_AUTHENTICODE_H_
