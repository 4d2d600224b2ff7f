// Tests of the signature findings: what crafted PE headers say, which
// bytes Authenticode's digest covers and where the signature lies in the
// certificate table, from real files with bounded reads, and which of
// Windows' answers, scripted on the host, give which finding. The host's
// own check of real signatures is tests/linux/signatures.sh's.

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/host_platform.h"
#include "preview/signature.h"
#include "tests/unit/finding_codes.h"
#include "tests/unit/host_test.h"
#include "tests/unit/pe_image.h"

namespace {

using K = ImageSignature;

// What the pure functions say of a whole file.
ImageHeaders Judge(const std::vector<std::uint8_t>& bytes) {
  ImageHeaders headers =
      ReadImageHeaders(bytes.data(), bytes.size(), bytes.size());
  if (headers.kind != K::kSigned) return headers;
  const SignatureBlob blob =
      ReadSignatureBlob(bytes.data() + headers.tableOffset, headers.tableSize);
  if (!blob.readable) {
    headers.kind = K::kDamaged;
    headers.detail = blob.damaged;
  }
  return headers;
}

struct HeaderCase {
  const char* name;
  Image image;
  K kind;
  const char* detail;  // a part of the detail
};

const char* Name(K kind) {
  switch (kind) {
    case K::kSigned:
      return "signed";
    case K::kUnsigned:
      return "unsigned";
    case K::kDamaged:
      return "damaged";
    case K::kNotAnImage:
      return "not an image";
    case K::kNotInspected:
      return "not inspected";
  }
  return "?";
}

template <typename Change>
Image With(Image image, Change change) {
  change(image);
  return image;
}

std::vector<HeaderCase> HeaderCases() {
  return {
      {"PE32, signed", Signed(), K::kSigned, ""},
      {"PE32+, signed", Plus(Signed()), K::kSigned, ""},
      {"PE32, no table", Image{}, K::kUnsigned, "certificate table is empty"},
      {"PE32+, no table", Plus(Image{}), K::kUnsigned, "table is empty"},
      {"an offset without a size",
       With(Image{}, [](Image& i) { i.tableOffset = 0x200; }), K::kUnsigned,
       "table is empty"},
      // The fifth entry's bytes look signed, but the count stops before.
      {"four directories", With(Signed(), [](Image& i) { i.directories = 4; }),
       K::kUnsigned, "4 data directories end before"},
      {"no directories, PE32+",
       With(Plus(Signed()), [](Image& i) { i.directories = 0; }), K::kUnsigned,
       "0 data directories"},
      {"five directories, the optional header just holds them",
       With(Signed(),
            [](Image& i) {
              i.directories = 5;
              i.optionalSize = 96 + 5 * 8;
            }),
       K::kSigned, ""},
      {"the optional header ends before the fifth directory",
       With(Signed(), [](Image& i) { i.optionalSize = 96 + 4 * 8; }),
       K::kNotAnImage, "ends before the fifth of the 16 data directories"},
      {"the optional header cannot hold the count",
       With(Signed(), [](Image& i) { i.optionalSize = 64; }), K::kNotAnImage,
       "too short to count"},
      {"PE32+ sizes read as PE32 would hold; PE32+ needs more",
       With(Plus(Signed()), [](Image& i) { i.optionalSize = 96 + 5 * 8; }),
       K::kNotAnImage, "ends before the fifth"},
      {"a ROM image's magic", With(Image{}, [](Image& i) { i.magic = 0x107; }),
       K::kNotAnImage, "magic 0x0107 is neither"},
      {"no MZ", With(Image{}, [](Image& i) { i.mz = false; }), K::kNotAnImage,
       "does not start with MZ"},
      {"a DOS program: MZ without a PE signature",
       With(Image{}, [](Image& i) { i.peSignature = false; }), K::kNotAnImage,
       "no PE signature at offset 0x80"},
      {"the PE header past the end",
       With(Image{}, [](Image& i) { i.peOffset = 0x7F0000; }), K::kNotAnImage,
       "cut short: 1024 bytes, too few for the PE header"},
      {"cut short in the optional header",
       With(Image{}, [](Image& i) { i.fileSize = 0x80 + 24 + 40; }),
       K::kNotAnImage, "cut short: 192 bytes, too few for its optional"},
      {"cut short in the DOS header",
       With(Image{}, [](Image& i) { i.fileSize = 0x30; }), K::kNotAnImage,
       "cut short: 48 bytes, too few for its DOS header"},
      {"one byte", With(Image{}, [](Image& i) { i.fileSize = 1; }),
       K::kNotAnImage, "cut short: 1 byte, too few for a program's headers"},
      {"empty", With(Image{}, [](Image& i) { i.fileSize = 0; }), K::kNotAnImage,
       "empty"},
      {"the table passes the end of the file",
       With(Signed(), [](Image& i) { i.fileSize = 0x4FF; }), K::kDamaged,
       "table of 256 bytes at offset 0x400 passes the end of the file, 1279 "
       "bytes long: the file seems cut short"},
      {"a table far past the end",
       With(Signed(), [](Image& i) { i.tableOffset = 0xFFFFFF00; }),
       K::kDamaged, "passes the end of the file"},
      {"a table at offset 0",
       With(Signed(),
            [](Image& i) {
              i.tableOffset = 0;
              i.certificate = false;
            }),
       K::kDamaged, "at offset 0x0 overlays its start"},
      {"a table too small for a certificate",
       With(Signed(),
            [](Image& i) {
              i.tableOffset = 0x4F9;
              i.tableSize = 7;
              i.certificate = false;
            }),
       K::kDamaged, "too small for a certificate"},
      {"a certificate longer than its table",
       With(Signed(), [](Image& i) { i.certificateLength = 0x101; }),
       K::kDamaged, "a length (257) that does not fit the table's 256 bytes"},
      {"a certificate shorter than its own header",
       With(Signed(), [](Image& i) { i.certificateLength = 7; }), K::kDamaged,
       "a length (7)"},
      {"the first revision's certificate",
       With(Signed(), [](Image& i) { i.revision = 0x0100; }), K::kDamaged,
       "revision 0x0100, not 0x0200"},
      {"an X.509 certificate, not a signature",
       With(Signed(), [](Image& i) { i.type = 1; }), K::kDamaged,
       "of type 1, not a PKCS#7"},
      {"a PE header past the first 4 KB",
       With(Signed(),
            [](Image& i) {
              i.peOffset = 0x2000;
              i.tableOffset = 0x3000;
              i.fileSize = 0x3100;
            }),
       K::kSigned, ""},
      {"a certificate whose DER value passes its length",
       With(Signed(), [](Image& i) { i.certificateLength = 11; }), K::kDamaged,
       "does not hold one DER value that fits its length"},
  };
}

TEST(SignatureHeadersTest, WhatTheHeadersSay) {
  for (const HeaderCase& c : HeaderCases()) {
    SCOPED_TRACE(c.name);
    const ImageHeaders headers = Judge(Build(c.image));
    EXPECT_EQ(Name(headers.kind), std::string(Name(c.kind)));
    EXPECT_NE(Show(headers.detail).find(c.detail), std::string::npos)
        << Show(headers.detail);
    if (c.kind == K::kSigned) {
      EXPECT_EQ(headers.tableOffset, c.image.tableOffset);
      EXPECT_EQ(headers.tableSize, c.image.tableSize);
    }
  }
}

class SignatureTest : public HostTest {
 protected:
  void Write(const std::string& relative,
             const std::vector<std::uint8_t>& bytes) const {
    tree_.Dir(std::filesystem::path("pkg/" + relative).parent_path());
    std::ofstream(tree_.Path("pkg/" + relative), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  std::u16string Package() const { return tree_.Windows("pkg"); }
  std::u16string File(const std::string& relative) const {
    return tree_.Windows("pkg/" + relative, false);
  }
  static std::vector<PlanPatch> Patches(
      const std::vector<std::u16string>& paths) {
    std::vector<PlanPatch> patches;
    for (const std::u16string& path : paths) {
      PlanPatch patch{};
      patch.path = path;
      patches.push_back(patch);
    }
    return patches;
  }
  TempTree tree_;
};

std::vector<std::uint8_t> Padded(Image image, std::size_t size) {
  image.fileSize = size;
  return Build(image);
}

// The file's own verdict, with the reads it took: a few KB of the start
// and the certificate header, never the whole file.
// Authenticode's ranges as Windows hashes them: the file up to the table,
// less the checksum and the table's entry, the gaps between sections too;
// none where data follows the table or the table overlays the headers.
TEST(SignatureHeadersTest, TheDigestCoversTheFileUpToItsTable) {
  using Ranges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
  // PE32 at 0x80: its optional header at 0x98, the checksum 64 bytes in,
  // the certificate entry at 96 + 4 * 8.
  constexpr std::uint64_t kChecksum = 0x98 + 64, kEntry = 0x98 + 128;
  const auto upTo = [&](std::uint64_t table, std::uint64_t entry) {
    return Ranges{{0, kChecksum},
                  {kChecksum + 4, entry - kChecksum - 4},
                  {entry + 8, table - entry - 8}};
  };
  const struct {
    const char* name;
    Image image;
    Ranges ranges;    // empty: none can be formed
    const char* why;  // a part of unhashable
  } kCases[] = {
      {"two sections up to the table",
       With(Signed(),
            [](Image& i) {
              i.sections = {{0x200, 0x100}, {0x300, 0x100}};
            }),
       upTo(0x400, kEntry), ""},
      {"the gap between two sections is covered, as Windows covers it",
       With(Signed(),
            [](Image& i) {
              i.sections = {{0x200, 0x80}, {0x300, 0x80}};
            }),
       upTo(0x400, kEntry), ""},
      {"PE32+: the entry 16 bytes further", Plus(Signed()),
       upTo(0x400, kEntry + 16), ""},
      {"data after the table",
       With(Signed(), [](Image& i) { i.fileSize = 0x600; }),
       {},
       "data follows its certificate table"},
      {"a table over the headers",
       With(Signed(),
            [](Image& i) {
              i.tableOffset = 0x100;
              i.tableSize = 0x400;
              i.certificate = false;
            }),
       {},
       "overlays its headers"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> bytes = Build(c.image);
    const ImageHeaders headers =
        ReadImageHeaders(bytes.data(), bytes.size(), bytes.size());
    ASSERT_EQ(Name(headers.kind), std::string("signed"))
        << Show(headers.detail);
    Ranges ranges;
    for (const platform::ByteRange& r : headers.hashed) {
      ranges.push_back({r.offset, r.size});
    }
    EXPECT_EQ(ranges, c.ranges);
    EXPECT_NE(Show(headers.unhashable).find(c.why), std::string::npos)
        << Show(headers.unhashable);
    EXPECT_EQ(headers.unhashable.empty(), !c.ranges.empty());
  }
}

// The table's first entry: its DER value, and what no signature covers.
TEST(SignatureHeadersTest, TheSignatureIsTheFirstEntrysDerValue) {
  // An entry of length bytes holding a SEQUENCE of contents bytes, then
  // the table's other bytes.
  const auto table = [](std::uint32_t length, std::uint32_t contents,
                        std::vector<std::uint8_t> after) {
    std::vector<std::uint8_t> t(8, 0);
    Put32(t, 0, length);
    Put16(t, 4, 0x0200);
    Put16(t, 6, 2);
    for (std::uint8_t b : {std::uint8_t{0x30}, std::uint8_t{0x81},
                           static_cast<std::uint8_t>(contents)}) {
      t.push_back(b);
    }
    t.insert(t.end(), contents, 0x11);
    t.insert(t.end(), after.begin(), after.end());
    return t;
  };
  const struct {
    const char* name;
    std::vector<std::uint8_t> table;
    std::size_t size;       // of the value; 0: damaged
    const char* uncovered;  // a part of it; "": none
  } kCases[] = {
      {"a value and the zeros that align it", table(8 + 3 + 5 + 0, 5, {}), 8,
       ""},
      {"aligned by up to 7 zeros", table(24, 9, {0, 0, 0, 0}), 12, ""},
      {"a byte after the value", table(24, 9, {0, 0, 7, 0}), 12,
       "4 bytes of its certificate table follow the signature"},
      {"8 zeros after the value: more than aligns it",
       table(32, 9, std::vector<std::uint8_t>(12, 0)), 12, "12 bytes"},
      {"a second entry", table(16, 5, std::vector<std::uint8_t>(16, 0)), 8,
       "16 bytes"},
      {"a value longer than its entry", table(12, 5, {0, 0, 0, 0}), 0, ""},
      {"a length of more than four bytes",
       {16, 0, 0, 0, 0, 2, 2, 0, 0x30, 0x85, 1, 0, 0, 0, 0, 0},
       0,
       ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const SignatureBlob blob =
        ReadSignatureBlob(c.table.data(), c.table.size());
    EXPECT_EQ(blob.readable, c.size != 0) << Show(blob.damaged);
    if (!blob.readable) continue;
    EXPECT_EQ(blob.offset, 8u);
    EXPECT_EQ(blob.size, c.size);
    EXPECT_EQ(blob.uncovered.empty(), *c.uncovered == '\0');
    EXPECT_NE(Show(blob.uncovered).find(c.uncovered), std::string::npos)
        << Show(blob.uncovered);
  }
}

// The file's own verdict, with the reads it took: one of its start (at
// most 64 KB) and one of its certificate table, never the whole file.
TEST_F(SignatureTest, AFileIsJudgedFromTwoBoundedReads) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    K kind;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> reads;
  };
  Image big = Signed();
  big.tableOffset = 0x100000;
  big.tableSize = 0x2000;
  big.certificateLength = 0x2000;
  big.fileSize = 0x102000;
  Image far = Signed();
  far.peOffset = 0x2000;
  far.tableOffset = 0x3000;
  far.fileSize = 0x3100;
  Image tooFar = Image{};
  tooFar.peOffset = 0x20000;
  tooFar.fileSize = 0x20200;
  const Case kCases[] = {
      {"a signed 1 MB file",
       Build(big),
       K::kSigned,
       {{0, 0x10000}, {0x100000, 0x2000}}},
      {"an unsigned 1 MB file",
       Padded(Image{}, 0x100000),
       K::kUnsigned,
       {{0, 0x10000}}},
      {"a small file is read whole",
       Build(Image{}),
       K::kUnsigned,
       {{0, 0x400}}},
      {"a PE header past 4 KB",
       Build(far),
       K::kSigned,
       {{0, 0x3100}, {0x3000, 0x100}}},
      {"a PE header past 64 KB",
       Build(tooFar),
       K::kNotInspected,
       {{0, 0x10000}}},
      {"a damaged certificate 1 MB in",
       Build(With(big, [](Image& i) { i.revision = 0x0100; })),
       K::kDamaged,
       {{0, 0x10000}, {0x100000, 0x2000}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    host::Reset();
    Write("x64/a.exe", c.bytes);
    const ImageHeaders headers = InspectImageFile(File("x64/a.exe").c_str());
    EXPECT_EQ(Name(headers.kind), std::string(Name(c.kind)))
        << Show(headers.detail);
    std::vector<std::pair<std::uint64_t, std::uint32_t>> reads;
    for (const host::ReadAt& r : host::ReadsAt()) {
      reads.push_back({r.offset, r.size});
    }
    EXPECT_EQ(reads, c.reads);
  }
}

TEST_F(SignatureTest, AFileThatCannotBeReadIsNotInspected) {
  tree_.Dir("pkg/x64/folder.exe");
  const struct {
    const char* name;
    std::string relative;
    const char* detail;
  } kCases[] = {
      {"missing", "x64/missing.exe", "cannot be opened"},
      // Opened on Linux, then every read fails; Windows refuses to open it.
      {"a folder", "x64/folder.exe", "cannot"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const ImageHeaders headers = InspectImageFile(File(c.relative).c_str());
    EXPECT_EQ(Name(headers.kind), std::string("not inspected"));
    EXPECT_NE(Show(headers.detail).find(c.detail), std::string::npos)
        << Show(headers.detail);
  }
}

TEST_F(SignatureTest, EachPatchGetsTheFindingOfItsHeaders) {
  Write("x64/corefix.exe", Build(Image{}));
  Write("x64/signed.exe", Build(Plus(Signed())));
  Write("Common/readme.exe", {'h', 'e', 'l', 'l', 'o'});
  Write("x64/cut.exe",
        Build(With(Signed(), [](Image& i) { i.fileSize = 0x480; })));
  std::vector<Finding> findings;
  SignatureSummary summary;
  AddSignatureFindings(
      Package(),
      Patches({u"x64\\corefix.exe", u"x64\\signed.exe", u"Common\\readme.exe",
               u"x64\\cut.exe", u"x86\\gone.exe"}),
      SignatureTrust{}, &findings, &summary);
  // The signed one's signature is no real one: the host's own check
  // cannot read it.
  EXPECT_EQ(Codes(findings), (std::vector<std::string>{
                                 "patch_unsigned x64\\corefix.exe",
                                 "signature_not_checkable x64\\signed.exe",
                                 "patch_not_an_image Common\\readme.exe",
                                 "patch_signature_damaged x64\\cut.exe",
                                 "patch_not_inspected x86\\gone.exe",
                             }));
  ASSERT_EQ(findings.size(), 5u);
  EXPECT_EQ(Show(findings[0].message),
            "no Authenticode signature (its certificate table is empty): "
            "where Smart App Control is on, as on clean Windows 11 installs, "
            "Windows refuses to start it and the launcher still ends with "
            "status 0; sign it");
  EXPECT_EQ(Show(findings[2].message),
            "not a Windows program (it does not start with MZ): cmd cannot "
            "start it as one, so the patch fails");
  EXPECT_TRUE(host::SignatureChecks().empty()) << "trust was not to be asked";
}

// Windows' answers, scripted: which give which finding, and that only the
// signatures the headers show are put to Windows.
TEST_F(SignatureTest, WindowsAnswersGiveTheirFindings) {
  const struct {
    const char* name;
    bool scripted;  // false: no verdict, "cannot be checked here"
    long status;
    const char* finding;  // code and a part of the message; "": none
  } kCases[] = {
      {"Windows cannot answer: the host checks it itself", false, 0,
       "signature_not_checkable: its signature cannot be checked here: its "
       "PKCS#7 signature cannot be read; whether it is intact is not known"},
      {"trusted", true, 0, ""},
      {"untrusted root", true, 0x800B0109,
       "patch_signature_not_verified: its signature does not verify on this "
       "machine (Windows answers 0x800B0109 CERT_E_UNTRUSTEDROOT: its "
       "certificates lead to a root that this machine does not trust)"},
      {"as Windows' LONG", true,
       static_cast<long>(static_cast<std::int32_t>(0x80096010)),
       "patch_signature_not_verified: its signature does not verify on this "
       "machine (Windows answers 0x80096010 TRUST_E_BAD_DIGEST: the file was "
       "changed after it was signed)"},
      {"no signature that Windows reads", true, 0x800B0100,
       "patch_signature_not_verified: its signature does not verify on this "
       "machine (Windows answers 0x800B0100 TRUST_E_NOSIGNATURE"},
      {"expired", true, 0x800B0101,
       "(Windows answers 0x800B0101 CERT_E_EXPIRED: "},
      {"an answer without words", true, 0x80091234,
       "patch_signature_not_verified: its signature does not verify on this "
       "machine (Windows answers 0x80091234): with Smart App Control on"},
      {"revocation offline", true, 0x80092013,
       "patch_signature_revocation_unknown: whether its signing certificates "
       "were revoked is not known (Windows answers 0x80092013 "
       "CRYPT_E_REVOCATION_OFFLINE: revocation could not be checked "
       "offline): the preview checks with the revocation lists this "
       "machine has cached only"},
      {"no revocation check", true, 0x80092012,
       "patch_signature_revocation_unknown: whether its signing "
       "certificates were revoked is not known (Windows answers 0x80092012 "
       "CRYPT_E_NO_REVOCATION_CHECK"},
      {"revocation failure", true, 0x800B010E,
       "patch_signature_revocation_unknown: whether its signing "
       "certificates were revoked is not known (Windows answers 0x800B010E "
       "CERT_E_REVOCATION_FAILURE"},
  };
  Write("x64/signed.exe", Build(Signed()));
  Write("x64/corefix.exe", Build(Image{}));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    host::Reset();
    if (c.scripted) {
      host::SetSignatureVerdict(File("x64/signed.exe"), c.status);
    }
    // An unsigned patch is not put to Windows, whatever it would answer.
    host::SetSignatureVerdict(File("x64/corefix.exe"), 0x800B0100);
    std::vector<Finding> findings;
    SignatureSummary summary;
    SignatureTrust trust;
    trust.windows = true;
    AddSignatureFindings(Package(),
                         Patches({u"x64\\signed.exe", u"x64\\corefix.exe"}),
                         trust, &findings, &summary);
    EXPECT_EQ(host::SignatureChecks(),
              std::vector<std::u16string>{File("x64/signed.exe")});
    std::vector<std::string> shown;
    for (const Finding& f : findings) {
      if (f.code != Code::kPatchUnsigned) {
        shown.push_back(Name(f.code) + ": " + Show(f.message));
        EXPECT_EQ(f.path, u"x64\\signed.exe");
      }
    }
    if (*c.finding == '\0') {
      EXPECT_TRUE(shown.empty()) << shown.front();
    } else {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_NE(shown[0].find(c.finding), std::string::npos) << shown[0];
    }
    ASSERT_FALSE(findings.empty());
    EXPECT_EQ(Codes(findings).back(), "patch_unsigned x64\\corefix.exe");
  }
}

TEST_F(SignatureTest, WithoutWindowsTrustWindowsIsNotAsked) {
  Write("x64/signed.exe", Build(Signed()));
  host::SetSignatureVerdict(File("x64/signed.exe"), 0x800B0109);
  std::vector<Finding> findings;
  SignatureSummary summary;
  AddSignatureFindings(Package(), Patches({u"x64\\signed.exe"}),
                       SignatureTrust{}, &findings, &summary);
  EXPECT_EQ(Codes(findings), std::vector<std::string>{
                                 "signature_not_checkable x64\\signed.exe"});
  EXPECT_TRUE(host::SignatureChecks().empty());
}

// A patch in two run lists (Common, in both editions') is judged once.
TEST_F(SignatureTest, EachPatchIsJudgedOnce) {
  Write("Common/a.exe", Build(Image{}));
  std::vector<Finding> findings;
  SignatureSummary summary;
  for (int edition = 0; edition < 2; ++edition) {
    AddSignatureFindings(Package(), Patches({u"Common\\a.exe"}),
                         SignatureTrust{}, &findings, &summary);
  }
  EXPECT_EQ(Codes(findings),
            std::vector<std::string>{"patch_unsigned Common\\a.exe"});
}

// The launcher beside the patch folders: missing, a folder, no program, or
// unsigned, each a finding of the package.
TEST_F(SignatureTest, TheLauncherIsJudgedToo) {
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;  // empty: none there
    bool folder;
    const char* finding;  // "": none
  } kCases[] = {
      {"missing", {}, false, "launcher_missing PatchLauncher.exe"},
      {"a folder of its name", {}, true, "launcher_missing PatchLauncher.exe"},
      {"no program", {'M', 'Z'}, false, "launcher_missing PatchLauncher.exe"},
      {"unsigned", Build(Image{}), false,
       "launcher_unsigned PatchLauncher.exe"},
      {"a table Windows cannot read",
       Build(With(Signed(), [](Image& i) { i.type = 1; })), false,
       "launcher_unsigned PatchLauncher.exe"},
      {"signed (its signature judged as a patch's)", Build(Signed()), false,
       "signature_not_checkable PatchLauncher.exe"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(tree_.Path("pkg"));
    tree_.Dir("pkg/x64");
    if (c.folder) tree_.Dir("pkg/PatchLauncher.exe");
    if (!c.bytes.empty()) Write("PatchLauncher.exe", c.bytes);
    std::vector<Finding> findings;
    SignatureSummary summary;
    AddLauncherFindings(Package(), SignatureTrust{}, &findings, &summary);
    EXPECT_EQ(Codes(findings), std::vector<std::string>{c.finding});
  }
}

}  // namespace
