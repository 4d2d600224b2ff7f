// Where an Authenticode signature lives in a PE image and which bytes its
// digest covers, from the PE format and Microsoft's Authenticode format for
// it; the cryptography is the platform's.

#include "preview/authenticode.h"

#include <algorithm>
#include <cstdio>

#include "preview/words.h"

namespace {

// The PE format's fixed places (all little-endian).
constexpr std::uint64_t kPeOffsetField = 0x3C;  // e_lfanew
constexpr std::uint64_t kFileHeaderBytes = 20;  // after "PE\0\0"
constexpr std::uint64_t kSizeOfOptionalHeaderField = 16;
constexpr std::uint64_t kCheckSumField = 64;  // in both optional headers
constexpr std::uint32_t kCertificateEntry =
    4;  // IMAGE_DIRECTORY_ENTRY_SECURITY
constexpr std::uint64_t kEntryBytes = 8;

// The two optional headers: where their count of data directories
// (NumberOfRvaAndSizes) and the directories themselves start.
struct OptionalHeaderLayout {
  std::uint16_t magic;
  std::uint64_t countAt;
  std::uint64_t directoriesAt;
};
constexpr OptionalHeaderLayout kLayouts[] = {
    {0x10B, 92, 96},    // PE32
    {0x20B, 108, 112},  // PE32+
};

// WIN_CERTIFICATE: dwLength, wRevision, wCertificateType; entries are
// aligned to 8 bytes.
constexpr std::size_t kCertificateHeaderBytes = 8;
constexpr std::uint16_t kCertificateRevision = 0x0200;
constexpr std::uint16_t kPkcsSignedData = 2;

std::u16string Hex(std::uint64_t n, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*llX", digits,
                static_cast<unsigned long long>(n));
  return Widened(text);
}

std::u16string ByteCount(std::uint64_t n) {
  return Decimal(static_cast<long long>(n)) + (n == 1 ? u" byte" : u" bytes");
}

ImageHeaders Verdict(ImageSignature kind, std::u16string detail) {
  ImageHeaders headers;
  headers.kind = kind;
  headers.detail = std::move(detail);
  return headers;
}

// The bytes read, bounded on every access: Has says whether n bytes at
// offset are among them, and the reads are only made after it.
class Bytes {
 public:
  Bytes(const std::uint8_t* bytes, std::size_t size) : b_(bytes), size_(size) {}
  bool Has(std::uint64_t offset, std::uint64_t n) const {
    return offset <= size_ && n <= size_ - offset;
  }
  std::uint16_t U16(std::uint64_t at) const {
    return static_cast<std::uint16_t>(b_[at] | b_[at + 1] << 8);
  }
  std::uint32_t U32(std::uint64_t at) const {
    return U16(at) | static_cast<std::uint32_t>(U16(at + 2)) << 16;
  }
  std::uint8_t U8(std::uint64_t at) const { return b_[at]; }

 private:
  const std::uint8_t* b_;
  std::uint64_t size_;
};

// Why n bytes at offset are not at hand: the file ends first (what names
// the part that it lacks), or they lie past the part of its start read.
ImageHeaders Missing(std::uint64_t offset, std::uint64_t n,
                     std::uint64_t fileSize, const char16_t* what) {
  if (offset > fileSize || n > fileSize - offset) {
    return Verdict(
        ImageSignature::kNotAnImage,
        u"cut short: " + ByteCount(fileSize) + u", too few for " + what);
  }
  return Verdict(ImageSignature::kNotInspected,
                 std::u16string(what) +
                     u" lies past the first 64 KB, further than the preview "
                     u"reads");
}

const OptionalHeaderLayout* FindLayout(std::uint16_t magic) {
  for (const OptionalHeaderLayout& layout : kLayouts) {
    if (layout.magic == magic) return &layout;
  }
  return nullptr;
}

// The certificate entry's table, once the headers have shown it.
ImageHeaders TableVerdict(std::uint32_t offset, std::uint32_t size,
                          std::uint64_t fileSize) {
  using K = ImageSignature;
  if (size == 0) {
    return Verdict(K::kUnsigned, u"its certificate table is empty");
  }
  const std::u16string table = u"its certificate table of " + ByteCount(size) +
                               u" at offset " + Hex(offset, 1);
  if (offset == 0) return Verdict(K::kDamaged, table + u" overlays its start");
  if (std::uint64_t(offset) + size > fileSize) {
    return Verdict(K::kDamaged, table + u" passes the end of the file, " +
                                    ByteCount(fileSize) +
                                    u" long: the file seems cut short");
  }
  if (size < kCertificateHeaderBytes) {
    return Verdict(K::kDamaged, table + u" is too small for a certificate");
  }
  ImageHeaders headers = Verdict(K::kSigned, u"");
  headers.tableOffset = offset;
  headers.tableSize = size;
  return headers;
}

using platform::ByteRange;

// Authenticode's ranges of an image whose checksum field is at checksum and
// whose certificate table's entry is at entry, as Windows hashes them (as
// Wine's WinVerifyTrust does and osslsigncode signs, recorded in
// tests/e2e/signature.sh): the file from its start up to the certificate
// table, less the checksum and that entry. Microsoft's description of the
// format hashes the headers and each section's data alone, leaving the gaps
// between sections out; Windows covers them, and a byte of a gap changed
// fails the signature there, so it does here too. Empty, with why, when no
// digest of the format can be formed.
std::u16string HashedRanges(std::uint64_t checksum, std::uint64_t entry,
                            const ImageHeaders& headers, std::uint64_t fileSize,
                            std::vector<ByteRange>* hashed) {
  if (entry + kEntryBytes > headers.tableOffset) {
    return u"its certificate table overlays its headers";
  }
  if (std::uint64_t(headers.tableOffset) + headers.tableSize != fileSize) {
    return u"data follows its certificate table, which the signed digest "
           u"cannot cover";
  }
  *hashed = {{0, checksum},
             {checksum + 4, entry - checksum - 4},
             {entry + kEntryBytes, headers.tableOffset - entry - kEntryBytes}};
  return u"";
}

}  // namespace

ImageHeaders ReadImageHeaders(const std::uint8_t* bytes, std::size_t size,
                              std::uint64_t fileSize) {
  using K = ImageSignature;
  const Bytes b(bytes, std::min<std::uint64_t>(size, fileSize));
  if (fileSize == 0) return Verdict(K::kNotAnImage, u"the file is empty");
  if (!b.Has(0, 2)) return Missing(0, 2, fileSize, u"a program's headers");
  if (b.U16(0) != 0x5A4D) {
    return Verdict(K::kNotAnImage, u"it does not start with MZ");
  }
  if (!b.Has(kPeOffsetField, 4)) {
    return Missing(kPeOffsetField, 4, fileSize, u"its DOS header");
  }
  const std::uint64_t pe = b.U32(kPeOffsetField);
  if (!b.Has(pe, 4)) return Missing(pe, 4, fileSize, u"the PE header");
  if (b.U32(pe) != 0x00004550) {  // "PE\0\0"
    return Verdict(K::kNotAnImage,
                   u"no PE signature at offset " + Hex(pe, 1) +
                       u": a DOS or 16-bit program, or none at all");
  }
  const std::uint64_t optional = pe + 4 + kFileHeaderBytes;
  if (!b.Has(pe + 4, kFileHeaderBytes + 2)) {
    return Missing(pe + 4, kFileHeaderBytes + 2, fileSize, u"its PE header");
  }
  const std::uint16_t optionalSize = b.U16(pe + 4 + kSizeOfOptionalHeaderField);
  const OptionalHeaderLayout* layout = FindLayout(b.U16(optional));
  if (layout == nullptr) {
    return Verdict(K::kNotAnImage,
                   u"its optional header's magic " + Hex(b.U16(optional), 4) +
                       u" is neither PE32's (0x010B) nor PE32+'s (0x020B)");
  }
  const std::u16string ofSize =
      u"its optional header of " + ByteCount(optionalSize);
  if (optionalSize < layout->countAt + 4) {
    return Verdict(K::kNotAnImage,
                   ofSize + u" is too short to count its data directories");
  }
  if (!b.Has(optional, layout->countAt + 4)) {
    return Missing(optional, layout->countAt + 4, fileSize,
                   u"its optional header");
  }
  const std::uint32_t count = b.U32(optional + layout->countAt);
  if (count <= kCertificateEntry) {
    return Verdict(K::kUnsigned, u"its " + Decimal(count) +
                                     u" data directories end before the "
                                     u"certificate table's, the fifth");
  }
  const std::uint64_t entry =
      layout->directoriesAt + kCertificateEntry * kEntryBytes;
  if (optionalSize < entry + kEntryBytes) {
    return Verdict(K::kNotAnImage, ofSize + u" ends before the fifth of the " +
                                       Decimal(count) +
                                       u" data directories it counts");
  }
  if (!b.Has(optional, entry + kEntryBytes)) {
    return Missing(optional, entry + kEntryBytes, fileSize,
                   u"its optional header");
  }
  ImageHeaders headers = TableVerdict(b.U32(optional + entry),
                                      b.U32(optional + entry + 4), fileSize);
  if (headers.kind != K::kSigned) return headers;
  headers.unhashable = HashedRanges(optional + kCheckSumField, optional + entry,
                                    headers, fileSize, &headers.hashed);
  return headers;
}

namespace {

// The length of the DER value at the start of bytes (its header and
// contents), or 0 when its header does not say one that fits size: a
// definite length of at most four bytes.
std::size_t DerLength(const Bytes& b, std::size_t size) {
  if (!b.Has(0, 2)) return 0;
  const std::uint8_t first = b.U8(1);
  if (first < 0x80) return 2u + first <= size ? 2u + first : 0;
  const std::size_t n = first & 0x7F;
  if (n == 0 || n > 4 || !b.Has(2, n)) return 0;
  std::uint64_t length = 0;
  for (std::size_t i = 0; i < n; ++i) length = length << 8 | b.U8(2 + i);
  return length <= size - 2 - n ? static_cast<std::size_t>(2 + n + length) : 0;
}

SignatureBlob Damaged(std::u16string why) {
  SignatureBlob blob;
  blob.damaged = std::move(why);
  return blob;
}

}  // namespace

SignatureBlob ReadSignatureBlob(const std::uint8_t* table, std::size_t size) {
  const Bytes b(table, size);
  if (!b.Has(0, kCertificateHeaderBytes)) {
    return Damaged(u"its certificate table cannot be read");
  }
  const std::uint32_t length = b.U32(0);
  const std::uint16_t revision = b.U16(4);
  const std::uint16_t type = b.U16(6);
  const std::u16string certificate = u"the first certificate of its table";
  if (length < kCertificateHeaderBytes || length > size) {
    return Damaged(certificate + u" has a length (" + Decimal(length) +
                   u") that does not fit the table's " + ByteCount(size));
  }
  if (revision != kCertificateRevision) {
    return Damaged(certificate + u" has revision " + Hex(revision, 4) +
                   u", not 0x0200");
  }
  if (type != kPkcsSignedData) {
    return Damaged(certificate + u" is of type " + Decimal(type) +
                   u", not a PKCS#7 signature (2)");
  }
  SignatureBlob blob;
  blob.readable = true;
  blob.offset = kCertificateHeaderBytes;
  const std::size_t entry = length - kCertificateHeaderBytes;
  const Bytes der(table + blob.offset, entry);
  blob.size = DerLength(der, entry);
  if (blob.size == 0) {
    return Damaged(certificate +
                   u" does not hold one DER value that fits its length");
  }
  // What no signature covers: past the value, anything but the zeros that
  // align the entry to 8 bytes, and anything after the first entry.
  const std::size_t aligned = std::min<std::size_t>(size, (length + 7) & ~7u);
  const std::size_t end = blob.offset + blob.size;
  std::size_t extra = aligned - end;
  bool zeros = extra < 8;
  for (std::size_t at = end; zeros && at < aligned; ++at) {
    zeros = b.U8(at) == 0;
  }
  if (zeros) extra = 0;
  extra += size - aligned;
  if (extra > 0) {
    blob.uncovered = ByteCount(extra) +
                     u" of its certificate table follow the signature, "
                     u"which no signature covers: added after signing";
  }
  return blob;
}
