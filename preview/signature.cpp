// Whether the package's programs carry an Authenticode signature, read from
// their PE headers with two bounded reads, and whether it holds: Windows'
// answer live on Windows, the platform's own check elsewhere.

#include "preview/signature.h"

#include <algorithm>
#include <cstdio>

#include "collect/scan.h"
#include "launcher/patch_launcher.h"
#include "preview/words.h"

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
  ImageHeaders headers;
  headers.detail = why;
  return headers;
}

// A program's headers and, signed, its certificate table as read.
struct ImageFile {
  ImageHeaders headers;
  std::vector<std::uint8_t> table;
  SignatureBlob blob;
};

// The first size bytes at offset, all of them, or false.
bool ReadExactly(platform::Handle file, std::uint64_t offset,
                 std::vector<std::uint8_t>* bytes) {
  std::uint32_t read = 0;
  return platform::ReadFileAt(file, offset, bytes->data(),
                              static_cast<std::uint32_t>(bytes->size()),
                              &read) &&
         read == bytes->size();
}

ImageFile ReadImage(platform::Handle file) {
  ImageFile image;
  std::uint64_t fileSize = 0;
  if (!platform::GetOpenFileSize(file, &fileSize)) {
    image.headers = NotInspected(u"its size cannot be had");
    return image;
  }
  std::vector<std::uint8_t> start(
      std::min<std::uint64_t>(fileSize, kImageStartBytes));
  if (!ReadExactly(file, 0, &start)) {
    image.headers = NotInspected(u"it cannot be read");
    return image;
  }
  image.headers = ReadImageHeaders(start.data(), start.size(), fileSize);
  if (image.headers.kind != ImageSignature::kSigned) return image;
  if (image.headers.tableSize > kMostTableBytes) {
    image.headers = NotInspected(
        u"its certificate table is larger than the 1 MB the preview reads");
    return image;
  }
  image.table.resize(image.headers.tableSize);
  if (!ReadExactly(file, image.headers.tableOffset, &image.table)) {
    image.headers = NotInspected(u"its certificate table cannot be read");
    return image;
  }
  image.blob = ReadSignatureBlob(image.table.data(), image.table.size());
  if (!image.blob.readable) {
    image.headers.kind = ImageSignature::kDamaged;
    image.headers.detail = image.blob.damaged;
  }
  return image;
}

std::u16string Hex(std::uint32_t n) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(n));
  return Widened(text);
}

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
  return u"Windows answers " + Hex(status) +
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
        {Code::kPatchSignatureRevocationUnknown, path,
         u"whether its signing certificates were revoked is not known (" +
             Answer(answer) +
             u"): the preview checks with the revocation lists this machine "
             u"has cached only, and Windows may not start a program whose "
             u"certificates it cannot check"});
    return;
  }
  findings->push_back(
      {Code::kPatchSignatureNotVerified, path,
       u"its signature does not verify on this machine (" + Answer(answer) +
           u"): with Smart App Control on, Windows refuses to start a "
           u"program whose signature it does not trust"});
}

// Which program a signature is of: a patch, or the launcher itself.
enum class Program { kPatch, kLauncher };

// The finding of what the headers show; none for a signature.
struct HeaderFinding {
  Program program;
  ImageSignature kind;
  Code code;
  const char16_t* before;  // before the detail, in parentheses
  const char16_t* after;
};
constexpr HeaderFinding kHeaderFindings[] = {
    {Program::kPatch, ImageSignature::kUnsigned, Code::kPatchUnsigned,
     u"no Authenticode signature (",
     u"): where Smart App Control is on, as on clean Windows 11 installs, "
     u"Windows refuses to start it and the launcher still ends with status "
     u"0; sign it"},
    {Program::kPatch, ImageSignature::kDamaged, Code::kPatchSignatureDamaged,
     u"a signature that Windows cannot read (",
     u"): Windows takes it as unsigned, and with Smart App Control on "
     u"refuses to start it"},
    {Program::kPatch, ImageSignature::kNotAnImage, Code::kPatchNotAnImage,
     u"not a Windows program (",
     u"): cmd cannot start it as one, so the patch fails"},
    {Program::kPatch, ImageSignature::kNotInspected, Code::kPatchNotInspected,
     u"could not be inspected (",
     u"): whether it is a signed program is not known"},
    {Program::kLauncher, ImageSignature::kUnsigned, Code::kLauncherUnsigned,
     u"the launcher carries no Authenticode signature (",
     u"): downloaded, it meets SmartScreen's \"Windows protected your PC\", "
     u"and its administrator prompt names an unknown publisher; sign it"},
    {Program::kLauncher, ImageSignature::kDamaged, Code::kLauncherUnsigned,
     u"the launcher's signature cannot be read (",
     u"): Windows takes it as unsigned, so SmartScreen stops it and its "
     u"administrator prompt names an unknown publisher"},
    {Program::kLauncher, ImageSignature::kNotAnImage, Code::kLauncherMissing,
     u"the launcher is not a Windows program (", u"): the package cannot run"},
    {Program::kLauncher, ImageSignature::kNotInspected, Code::kLauncherMissing,
     u"the launcher could not be inspected (",
     u"): whether the package can run is not known"},
};

// "its signature", or "its nested SHA-1 signature" after the first.
std::u16string Which(const platform::SignatureCheck& check, std::size_t i) {
  if (i == 0) return u"its signature";
  return u"its nested " +
         (check.digestName.empty() ? u"" : check.digestName + u" ") +
         u"signature";
}

// The findings of the platform's own checks of one signature and its
// nested ones.
void AddCheckFindings(const std::u16string& path,
                      const std::vector<platform::SignatureCheck>& checks,
                      std::vector<Finding>* findings) {
  using platform::SignatureChain;
  using platform::SignatureIntegrity;
  using platform::SignatureTimestamp;
  for (std::size_t i = 0; i < checks.size(); ++i) {
    const platform::SignatureCheck& c = checks[i];
    const std::u16string which = Which(c, i);
    if (c.integrity == SignatureIntegrity::kTampered) {
      findings->push_back(
          {Code::kSignatureTampered, path,
           which + u" does not hold: " + c.integrityDetail +
               u"; Windows refuses to start a program whose signature does "
               u"not match it"});
      continue;
    }
    if (c.integrity == SignatureIntegrity::kCannotCheck) {
      findings->push_back({Code::kSignatureNotCheckable, path,
                           which + u" cannot be checked here: " +
                               c.integrityDetail +
                               u"; whether it is intact is not known"});
      continue;
    }
    if (c.timestamp == SignatureTimestamp::kBad) {
      findings->push_back({Code::kSignatureTimestampBad, path,
                           which + u"'s timestamp does not verify: " +
                               c.timestampDetail +
                               u"; the signature ends with its certificate"});
    }
    if (c.chain == SignatureChain::kUntrusted) {
      findings->push_back(
          {Code::kSignatureUntrusted, path,
           which + u", by " + c.signer +
               u", does not lead to a certificate that --trust names: " +
               c.chainDetail});
    }
  }
}

// One program's signature: its headers' finding, or Windows' answer, or
// the platform's own check.
void Judge(const std::u16string& package, const std::u16string& path,
           Program program, const SignatureTrust& trust,
           std::vector<Finding>* findings, SignatureSummary* summary) {
  if (!summary->judged.insert(path).second) return;
  const std::u16string full = package + path;
  const OpenFile file(full.c_str());
  ImageFile image;
  image.headers = NotInspected(u"it cannot be opened");
  if (file.handle() != platform::kNoHandle) image = ReadImage(file.handle());
  for (const HeaderFinding& f : kHeaderFindings) {
    if (f.program == program && f.kind == image.headers.kind) {
      findings->push_back(
          {f.code, path, f.before + image.headers.detail + f.after});
    }
  }
  // Only a signature the headers show: for the others the headers said
  // more than Windows' "no signature" would.
  if (image.headers.kind != ImageSignature::kSigned) return;
  long status = 0;
  if (trust.windows && platform::VerifyFileSignature(full.c_str(), &status)) {
    AddTrustFinding(path, status, findings);
    return;
  }
  SignatureReport report{path, {}};
  const platform::AuthenticodeRequest request{
      file.handle(), &image.headers.hashed,
      image.table.data() + image.blob.offset, image.blob.size, trust.anchors};
  if (!image.headers.hashed.empty() &&
      !platform::CheckAuthenticode(request, &report.checks)) {
    ++summary->unchecked;
    return;
  }
  if (report.checks.empty()) {  // the format leaves no digest to check
    report.checks.push_back({});
    report.checks[0].integrityDetail = image.headers.unhashable;
  }
  platform::SignatureCheck& first = report.checks[0];
  if (!image.blob.uncovered.empty() &&
      first.integrity == platform::SignatureIntegrity::kIntact) {
    first.integrity = platform::SignatureIntegrity::kTampered;
    first.integrityDetail = image.blob.uncovered;
  }
  AddCheckFindings(path, report.checks, findings);
  summary->reports.push_back(std::move(report));
}

}  // namespace

ImageHeaders InspectImageFile(const char16_t* path) {
  const OpenFile file(path);
  if (file.handle() == platform::kNoHandle) {
    return NotInspected(u"it cannot be opened");
  }
  return ReadImage(file.handle()).headers;
}

void AddSignatureFindings(const std::u16string& package,
                          const std::vector<PlanPatch>& patches,
                          const SignatureTrust& trust,
                          std::vector<Finding>* findings,
                          SignatureSummary* summary) {
  for (const PlanPatch& patch : patches) {
    Judge(package, patch.path, Program::kPatch, trust, findings, summary);
  }
}

void AddLauncherFindings(const std::u16string& package,
                         const SignatureTrust& trust,
                         std::vector<Finding>* findings,
                         SignatureSummary* summary) {
  const std::u16string launcher = kLauncherFileName;
  platform::FindEntry entry{};
  const std::u16string path = package + launcher;
  const platform::Handle search =
      platform::FindFirstEntry(path.c_str(), &entry);
  const bool found = search != platform::kNoHandle;
  if (found) platform::EndFind(search);
  if (!found || scan::IsFolder(entry)) {
    findings->push_back(
        {Code::kLauncherMissing, launcher,
         u"no " + launcher +
             u" at the package's top: a package without its launcher cannot "
             u"run"});
    return;
  }
  Judge(package, launcher, Program::kLauncher, trust, findings, summary);
}

bool ReadTrustFile(const std::u16string& file, std::vector<std::uint8_t>* pem,
                   std::size_t* count, std::u16string* error) {
  constexpr std::uint64_t kMostTrustBytes = 16 << 20;
  const OpenFile open(file.c_str());
  std::uint64_t size = 0;
  if (open.handle() == platform::kNoHandle ||
      !platform::GetOpenFileSize(open.handle(), &size)) {
    *error = file + u": cannot be opened";
    return false;
  }
  if (size > kMostTrustBytes) {
    *error = file + u": more than 16 MB, too large for a file of certificates";
    return false;
  }
  pem->resize(static_cast<std::size_t>(size));
  if (!ReadExactly(open.handle(), 0, pem)) {
    *error = file + u": cannot be read";
    return false;
  }
  std::u16string why;
  if (!platform::ReadTrustAnchors(*pem, count, &why)) {
    *error = file + u": " + why;
    return false;
  }
  return true;
}

void AddSignatureNotes(const SignatureSummary& summary, bool anchorsGiven,
                       std::vector<std::u16string>* notes) {
  using platform::SignatureTimestamp;
  const auto count = [](int n, const char16_t* one, const char16_t* many) {
    return Decimal(n) + (n == 1 ? one : many);
  };
  if (summary.unchecked > 0) {
    notes->push_back(
        count(summary.unchecked, u" signature was", u" signatures were") +
        u" read here but not checked: only Windows, live, says whether it "
        u"trusts a signature");
  }
  int checked = 0, untimed = 0, untrustedTime = 0;
  std::u16string firstEnd;
  for (const SignatureReport& r : summary.reports) {
    for (const platform::SignatureCheck& c : r.checks) {
      if (c.integrity != platform::SignatureIntegrity::kIntact) continue;
      ++checked;
      if (c.timestamp == SignatureTimestamp::kAbsent) {
        if (untimed++ == 0) firstEnd = c.signerExpires;
      }
      if (c.timestamp == SignatureTimestamp::kUntrusted) ++untrustedTime;
    }
  }
  if (checked > 0 && !anchorsGiven) {
    notes->push_back(
        count(checked, u" signature is", u" signatures are") +
        u" intact, as checked here, but whom they lead to was not checked: "
        u"give --trust FILE, the PEM certificates you trust (your CA, an "
        u"intermediate or the signer itself)");
  }
  if (untimed > 0) {
    notes->push_back(
        count(untimed, u" signature has", u" signatures have") +
        u" no timestamp: each ends with its certificate (the first of them "
        u"on " +
        firstEnd + u"); sign with a timestamp server so that it outlives it");
  }
  if (untrustedTime > 0) {
    notes->push_back(
        count(untrustedTime, u" timestamp is", u" timestamps are") +
        u" of an authority that --trust does not lead to: the signing time is "
        u"not counted (add the authority's root to the file)");
  }
}
