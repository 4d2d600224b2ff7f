// Tests of the signature findings: what crafted PE headers say, read whole
// or a piece at a time, from real files with bounded reads, and which of
// Windows' answers, scripted on the host, give which finding.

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
  const std::vector<std::uint8_t> at(
      bytes.begin() + headers.tableOffset,
      bytes.begin() +
          std::min<std::size_t>(headers.tableOffset + 8, bytes.size()));
  return CheckCertificateHeader(headers, at.data(), at.size());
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
    case K::kNeedMore:
      return "need more";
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

// Read a piece at a time, as the file is, from any first piece: each
// answer asks for more than it was given and no more than the file, and
// the last says what the whole file says. Each piece is a copy of exactly
// that size, so that a read past it is an error under the sanitizers.
TEST(SignatureHeadersTest, PiecesOfTheStartSayWhatTheWholeSays) {
  for (const HeaderCase& c : HeaderCases()) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> file = Build(c.image);
    const ImageHeaders whole =
        ReadImageHeaders(file.data(), file.size(), file.size());
    for (std::size_t first = 0;
         first <= std::min<std::size_t>(file.size(), 0x200); ++first) {
      std::size_t size = first;
      ImageHeaders headers;
      for (int reads = 0; reads < 4; ++reads) {
        const std::vector<std::uint8_t> piece(file.begin(),
                                              file.begin() + size);
        headers = ReadImageHeaders(piece.data(), piece.size(), file.size());
        if (headers.kind != K::kNeedMore) break;
        ASSERT_GT(headers.needed, size) << "from " << first;
        ASSERT_LE(headers.needed, file.size()) << "from " << first;
        size = headers.needed;
      }
      ASSERT_EQ(Name(headers.kind), std::string(Name(whole.kind)))
          << "from " << first;
      EXPECT_EQ(headers.detail, whole.detail) << "from " << first;
    }
  }
}

TEST(SignatureHeadersTest, APeHeaderPastTheFirstPieceAsksForItsBytes) {
  const Image image = With(Signed(), [](Image& i) {
    i.peOffset = 0x2000;
    i.tableOffset = 0x3000;
    i.fileSize = 0x3100;
  });
  const std::vector<std::uint8_t> file = Build(image);
  const ImageHeaders headers = ReadImageHeaders(file.data(), 4096, file.size());
  ASSERT_EQ(Name(headers.kind), std::string("need more"));
  // Up to the PE32+ certificate entry's end: whatever the header's kind,
  // one more read decides.
  EXPECT_EQ(headers.needed, 0x2000u + 4 + 20 + 112 + 40);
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
TEST_F(SignatureTest, AFileIsJudgedFromBoundedReads) {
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
       {{0, 4096}, {0x100000, 8}}},
      {"an unsigned 1 MB file",
       Padded(Image{}, 0x100000),
       K::kUnsigned,
       {{0, 4096}}},
      {"a small file is read whole",
       Build(Image{}),
       K::kUnsigned,
       {{0, 0x400}}},
      {"a PE header past 4 KB",
       Build(far),
       K::kSigned,
       {{0, 4096}, {0, 0x2000 + 176}, {0x3000, 8}}},
      {"a PE header past 64 KB", Build(tooFar), K::kNotInspected, {{0, 4096}}},
      {"a damaged certificate 1 MB in",
       Build(With(big, [](Image& i) { i.revision = 0x0100; })),
       K::kDamaged,
       {{0, 4096}, {0x100000, 8}}},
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
  AddSignatureFindings(
      Package(),
      Patches({u"x64\\corefix.exe", u"x64\\signed.exe", u"Common\\readme.exe",
               u"x64\\cut.exe", u"x86\\gone.exe"}),
      false, &findings);
  EXPECT_EQ(Codes(findings), (std::vector<std::string>{
                                 "patch_unsigned x64\\corefix.exe",
                                 "patch_not_an_image Common\\readme.exe",
                                 "patch_signature_damaged x64\\cut.exe",
                                 "patch_not_inspected x86\\gone.exe",
                             }));
  ASSERT_EQ(findings.size(), 4u);
  EXPECT_EQ(Show(findings[0].message),
            "no Authenticode signature (its certificate table is empty): "
            "where Smart App Control is on, as on clean Windows 11 installs, "
            "Windows refuses to start it and the launcher still ends with "
            "status 0; sign it");
  EXPECT_EQ(Show(findings[1].message),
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
      {"cannot be checked here", false, 0, ""},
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
    AddSignatureFindings(Package(),
                         Patches({u"x64\\signed.exe", u"x64\\corefix.exe"}),
                         true, &findings);
    EXPECT_EQ(host::SignatureChecks(),
              std::vector<std::u16string>{File("x64/signed.exe")});
    std::vector<std::string> shown;
    for (const Finding& f : findings) {
      if (f.code != "patch_unsigned") {
        shown.push_back(f.code + ": " + Show(f.message));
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

TEST_F(SignatureTest, WithoutVerifyTrustWindowsIsNotAsked) {
  Write("x64/signed.exe", Build(Signed()));
  host::SetSignatureVerdict(File("x64/signed.exe"), 0x800B0109);
  std::vector<Finding> findings;
  AddSignatureFindings(Package(), Patches({u"x64\\signed.exe"}), false,
                       &findings);
  EXPECT_TRUE(findings.empty());
  EXPECT_TRUE(host::SignatureChecks().empty());
}

}  // namespace
