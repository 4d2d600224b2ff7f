// Whether the collected patches carry an Authenticode signature, read from
// their PE headers with a few bounded reads, and whether Windows trusts it.

#include "preview/signature.h"

#include <algorithm>
#include <cstdio>

#include "platform/tools.h"
#include "preview/words.h"

namespace {

// The PE format's fixed places (all little-endian).
constexpr std::uint64_t kDosHeaderBytes = 64;
constexpr std::uint64_t kPeOffsetField = 0x3C;  // e_lfanew
constexpr std::uint64_t kFileHeaderBytes = 20;  // after "PE\0\0"
constexpr std::uint64_t kSizeOfOptionalHeaderField = 16;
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

// The furthest past the PE signature that a verdict reads: the end of the
// certificate entry of a PE32+ header.
constexpr std::uint64_t kPeHeaderBytes =
    4 + kFileHeaderBytes + 112 + (kCertificateEntry + 1) * kEntryBytes;

// WIN_CERTIFICATE: dwLength, wRevision, wCertificateType.
constexpr std::uint64_t kCertificateHeaderBytes = 8;
constexpr std::uint16_t kCertificateRevision = 0x0200;
constexpr std::uint16_t kPkcsSignedData = 2;

// How much of the file's start the first read takes, and the most it
// takes for a PE header placed far in.
constexpr std::uint32_t kFirstRead = 4096;
constexpr std::uint64_t kMostHeaderBytes = 64 * 1024;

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

// The file's start as far as it was read, bounded on every access.
class FileStart {
 public:
  FileStart(const std::uint8_t* bytes, std::size_t size, std::uint64_t fileSize)
      : bytes_(bytes),
        size_(std::min<std::uint64_t>(size, fileSize)),
        fileSize_(fileSize) {}

  // Whether n bytes at offset are at hand. When they are not, *verdict
  // says why: the file ends first (what names the part it lacks), or want
  // bytes of its start are needed.
  bool Has(std::uint64_t offset, std::uint64_t n, std::uint64_t want,
           const char16_t* what, ImageHeaders* verdict) const {
    if (offset <= size_ && n <= size_ - offset) return true;
    if (offset > fileSize_ || n > fileSize_ - offset) {
      *verdict = Verdict(
          ImageSignature::kNotAnImage,
          u"cut short: " + ByteCount(fileSize_) + u", too few for " + what);
    } else {
      *verdict = Verdict(ImageSignature::kNeedMore, u"");
      verdict->needed = std::min(std::max(want, offset + n), fileSize_);
    }
    return false;
  }
  std::uint16_t U16(std::uint64_t at) const {
    return static_cast<std::uint16_t>(bytes_[at] | bytes_[at + 1] << 8);
  }
  std::uint32_t U32(std::uint64_t at) const {
    return U16(at) | static_cast<std::uint32_t>(U16(at + 2)) << 16;
  }
  std::uint64_t fileSize() const { return fileSize_; }

 private:
  const std::uint8_t* bytes_;
  std::uint64_t size_;
  std::uint64_t fileSize_;
};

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

}  // namespace

ImageHeaders ReadImageHeaders(const std::uint8_t* bytes, std::size_t size,
                              std::uint64_t fileSize) {
  using K = ImageSignature;
  const FileStart start(bytes, size, fileSize);
  ImageHeaders verdict;
  if (fileSize == 0) return Verdict(K::kNotAnImage, u"the file is empty");
  if (!start.Has(0, 2, kDosHeaderBytes, u"a program's headers", &verdict))
    return verdict;
  if (start.U16(0) != 0x5A4D) {
    return Verdict(K::kNotAnImage, u"it does not start with MZ");
  }
  if (!start.Has(kPeOffsetField, 4, kDosHeaderBytes, u"its DOS header",
                 &verdict)) {
    return verdict;
  }
  const std::uint64_t pe = start.U32(kPeOffsetField);
  const std::uint64_t want = pe + kPeHeaderBytes;
  if (!start.Has(pe, 4, want, u"the PE header it points to", &verdict))
    return verdict;
  if (start.U32(pe) != 0x00004550) {  // "PE\0\0"
    return Verdict(K::kNotAnImage,
                   u"no PE signature at offset " + Hex(pe, 1) +
                       u": a DOS or 16-bit program, or none at all");
  }
  const std::uint64_t optional = pe + 4 + kFileHeaderBytes;
  if (!start.Has(pe + 4, kFileHeaderBytes + 2, want, u"its PE header",
                 &verdict)) {
    return verdict;
  }
  const std::uint16_t optionalSize =
      start.U16(pe + 4 + kSizeOfOptionalHeaderField);
  const OptionalHeaderLayout* layout = FindLayout(start.U16(optional));
  if (layout == nullptr) {
    return Verdict(K::kNotAnImage,
                   u"its optional header's magic " +
                       Hex(start.U16(optional), 4) +
                       u" is neither PE32's (0x010B) nor PE32+'s (0x020B)");
  }
  const std::u16string ofSize =
      u"its optional header of " + ByteCount(optionalSize);
  if (optionalSize < layout->countAt + 4) {
    return Verdict(K::kNotAnImage,
                   ofSize + u" is too short to count its data directories");
  }
  if (!start.Has(optional + layout->countAt, 4, want, u"its optional header",
                 &verdict)) {
    return verdict;
  }
  const std::uint32_t count = start.U32(optional + layout->countAt);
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
  if (!start.Has(optional + entry, kEntryBytes, want, u"its optional header",
                 &verdict)) {
    return verdict;
  }
  return TableVerdict(start.U32(optional + entry),
                      start.U32(optional + entry + 4), fileSize);
}

ImageHeaders CheckCertificateHeader(ImageHeaders headers,
                                    const std::uint8_t* bytes,
                                    std::size_t size) {
  using K = ImageSignature;
  if (size < kCertificateHeaderBytes) {
    return Verdict(K::kDamaged, u"its certificate table cannot be read");
  }
  const FileStart first(bytes, size, size);
  const std::uint32_t length = first.U32(0);
  const std::uint16_t revision = first.U16(4);
  const std::uint16_t type = first.U16(6);
  const std::u16string certificate = u"the first certificate of its table";
  if (length < kCertificateHeaderBytes || length > headers.tableSize) {
    return Verdict(K::kDamaged, certificate + u" has a length (" +
                                    Decimal(length) +
                                    u") that does not fit the table's " +
                                    ByteCount(headers.tableSize));
  }
  if (revision != kCertificateRevision) {
    return Verdict(K::kDamaged, certificate + u" has revision " +
                                    Hex(revision, 4) + u", not 0x0200");
  }
  if (type != kPkcsSignedData) {
    return Verdict(K::kDamaged, certificate + u" is of type " + Decimal(type) +
                                    u", not a PKCS#7 signature (2)");
  }
  return headers;
}

namespace {

class OpenFile {
 public:
  explicit OpenFile(const char16_t* path)
      : handle_(platform::OpenFileForReading(path)) {}
  ~OpenFile() {
    if (handle_ != platform::kNoHandle) platform::CloseFile(handle_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  platform::Handle handle() const { return handle_; }

 private:
  platform::Handle handle_;
};

ImageHeaders NotInspected(const char16_t* why) {
  return Verdict(ImageSignature::kNotInspected, why);
}

// The headers of the file's start: a first read of a few KB, and a second
// of as much as they ask for when the PE header lies further in.
ImageHeaders ReadStart(platform::Handle file, std::uint64_t fileSize) {
  std::vector<std::uint8_t> start(
      std::min<std::uint64_t>(fileSize, kFirstRead));
  for (int reads = 0; reads < 2; ++reads) {
    std::uint32_t read = 0;
    if (!platform::ReadFileAt(file, 0, start.data(),
                              static_cast<std::uint32_t>(start.size()),
                              &read)) {
      return NotInspected(u"it cannot be read");
    }
    const ImageHeaders headers = ReadImageHeaders(start.data(), read, fileSize);
    if (headers.kind != ImageSignature::kNeedMore) return headers;
    if (headers.needed > kMostHeaderBytes) {
      return NotInspected(
          u"its PE header lies past the first 64 KB, further than the "
          u"preview reads");
    }
    start.resize(headers.needed);
  }
  return NotInspected(u"it changed while it was read");
}

}  // namespace

ImageHeaders InspectImageFile(const char16_t* path) {
  const OpenFile file(path);
  if (file.handle() == platform::kNoHandle) {
    return NotInspected(u"it cannot be opened");
  }
  std::uint64_t fileSize = 0;
  if (!platform::GetOpenFileSize(file.handle(), &fileSize)) {
    return NotInspected(u"its size cannot be had");
  }
  const ImageHeaders headers = ReadStart(file.handle(), fileSize);
  if (headers.kind != ImageSignature::kSigned) return headers;
  std::uint8_t certificate[kCertificateHeaderBytes];
  std::uint32_t read = 0;
  if (!platform::ReadFileAt(file.handle(), headers.tableOffset, certificate,
                            sizeof certificate, &read)) {
    return NotInspected(u"its certificate table cannot be read");
  }
  return CheckCertificateHeader(headers, certificate, read);
}

namespace {

// Windows' answers that come up, in a few words.
struct TrustAnswer {
  std::uint32_t status;
  const char* name;
  const char16_t* words;
  bool revocation;  // whether revocation could not be checked offline
};
constexpr TrustAnswer kTrustAnswers[] = {
    {0x800B0100, "TRUST_E_NOSIGNATURE", u"no signature that Windows reads",
     false},
    {0x80096010, "TRUST_E_BAD_DIGEST",
     u"the file was changed after it was signed", false},
    {0x800B0109, "CERT_E_UNTRUSTEDROOT",
     u"its certificates lead to a root that this machine does not trust",
     false},
    {0x80096004, "TRUST_E_CERT_SIGNATURE",
     u"a certificate's own signature does not verify", false},
    {0x800B010A, "CERT_E_CHAINING",
     u"its certificates do not lead to a trusted root", false},
    {0x800B0101, "CERT_E_EXPIRED",
     u"a certificate was not valid at the signing time, or has expired "
     u"without a timestamp",
     false},
    {0x800B010C, "CERT_E_REVOKED", u"a certificate has been revoked", false},
    {0x800B0110, "CERT_E_WRONG_USAGE",
     u"its certificate is not one for signing code", false},
    {0x800B0111, "TRUST_E_EXPLICIT_DISTRUST",
     u"a certificate is marked as distrusted here", false},
    {0x800B0004, "TRUST_E_SUBJECT_NOT_TRUSTED",
     u"its publisher is not trusted here", false},
    {0x80092012, "CRYPT_E_NO_REVOCATION_CHECK",
     u"a certificate could not be checked for revocation", true},
    {0x80092013, "CRYPT_E_REVOCATION_OFFLINE",
     u"revocation could not be checked offline", true},
    {0x800B010E, "CERT_E_REVOCATION_FAILURE",
     u"revocation could not be checked offline", true},
};

const TrustAnswer* FindAnswer(std::uint32_t status) {
  for (const TrustAnswer& answer : kTrustAnswers) {
    if (answer.status == status) return &answer;
  }
  return nullptr;
}

// "0x800B0109 CERT_E_UNTRUSTEDROOT: its certificates lead to ...".
std::u16string Answer(std::uint32_t status) {
  const TrustAnswer* answer = FindAnswer(status);
  return u"Windows answers " + Hex(status, 8) +
         (answer != nullptr
              ? u" " + Widened(answer->name) + u": " + answer->words
              : u"");
}

// The finding of a signature that Windows, asked offline, does not trust.
void AddTrustFinding(const std::u16string& path, long status,
                     std::vector<Finding>* findings) {
  const std::uint32_t answer = static_cast<std::uint32_t>(status);
  if (answer == 0) return;
  const TrustAnswer* known = FindAnswer(answer);
  if (known != nullptr && known->revocation) {
    findings->push_back(
        {"patch_signature_revocation_unknown", path,
         u"whether its signing certificates were revoked is not known (" +
             Answer(answer) +
             u"): the preview checks with the revocation lists this machine "
             u"has cached only, and Windows may not start a program whose "
             u"certificates it cannot check"});
    return;
  }
  findings->push_back(
      {"patch_signature_not_verified", path,
       u"its signature does not verify on this machine (" + Answer(answer) +
           u"): with Smart App Control on, Windows refuses to start a "
           u"program whose signature it does not trust"});
}

// The finding of what the headers show; none for a signature.
struct HeaderFinding {
  ImageSignature kind;
  const char* code;
  const char16_t* before;  // before the detail, in parentheses
  const char16_t* after;
};
constexpr HeaderFinding kHeaderFindings[] = {
    {ImageSignature::kUnsigned, "patch_unsigned",
     u"no Authenticode signature (",
     u"): where Smart App Control is on, as on clean Windows 11 installs, "
     u"Windows refuses to start it and the launcher still ends with status "
     u"0; sign it"},
    {ImageSignature::kDamaged, "patch_signature_damaged",
     u"a signature that Windows cannot read (",
     u"): Windows takes it as unsigned, and with Smart App Control on "
     u"refuses to start it"},
    {ImageSignature::kNotAnImage, "patch_not_an_image",
     u"not a Windows program (",
     u"): cmd cannot start it as one, so the patch fails"},
    {ImageSignature::kNotInspected, "patch_not_inspected",
     u"could not be inspected (",
     u"): whether it is a signed program is not known"},
};

}  // namespace

int AddSignatureFindings(const std::u16string& package,
                         const std::vector<PlanPatch>& patches,
                         bool verifyTrust, std::vector<Finding>* findings) {
  int unchecked = 0;
  for (const PlanPatch& patch : patches) {
    const std::u16string path = package + patch.path;
    const ImageHeaders headers = InspectImageFile(path.c_str());
    for (const HeaderFinding& f : kHeaderFindings) {
      if (f.kind == headers.kind) {
        findings->push_back(
            {f.code, patch.path, f.before + headers.detail + f.after});
      }
    }
    // Only a signature the headers show: for the others the headers said
    // more than Windows' "no signature" would.
    long status = 0;
    if (headers.kind != ImageSignature::kSigned) continue;
    if (verifyTrust && platform::VerifyFileSignature(path.c_str(), &status)) {
      AddTrustFinding(patch.path, status, findings);
    } else {
      ++unchecked;
    }
  }
  return unchecked;
}
