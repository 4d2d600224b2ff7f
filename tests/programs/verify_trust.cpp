// What the preview's signature check gives under Windows (or Wine), through
// the tools' own operations:
//   verify_trust.exe PACKAGE PATCH...   (PATCH relative to PACKAGE, which
//                                        ends in a backslash)
// prints for each patch "headers<TAB>PATCH<TAB>KIND<TAB>DETAIL" and
// "trust<TAB>PATCH<TAB>0xXXXXXXXX" (WinVerifyTrust's answer, or
// "unchecked"), then "finding<TAB>CODE<TAB>PATH<TAB>MESSAGE" for each
// finding of AddSignatureFindings with verification.

#include <cstdio>
#include <string>
#include <vector>

#include "platform/tools.h"
#include "preview/finding_codes.h"
#include "preview/signature.h"

namespace {

const char16_t* const kKinds[] = {u"signed", u"unsigned", u"damaged",
                                  u"not_an_image", u"not_inspected"};

std::u16string Hex(long status) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX",
                static_cast<unsigned long>(status) & 0xFFFFFFFFul);
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  const std::u16string package = reinterpret_cast<const char16_t*>(argv[1]);
  std::vector<PlanPatch> patches;
  std::u16string out;
  for (int i = 2; i < argc; ++i) {
    PlanPatch patch{};
    patch.path = reinterpret_cast<const char16_t*>(argv[i]);
    patches.push_back(patch);
    const std::u16string path = package + patch.path;
    const ImageHeaders headers = InspectImageFile(path.c_str());
    out += u"headers\t" + patch.path + u"\t" +
           kKinds[static_cast<int>(headers.kind)] + u"\t" + headers.detail +
           u"\n";
    long status = 0;
    out +=
        u"trust\t" + patch.path + u"\t" +
        (platform::VerifyFileSignature(path.c_str(), &status) ? Hex(status)
                                                              : u"unchecked") +
        u"\n";
  }
  std::vector<Finding> findings;
  SignatureSummary summary;
  SignatureTrust trust;
  trust.windows = true;
  AddSignatureFindings(package, patches, trust, &findings, &summary);
  for (const Finding& f : findings) {
    const std::string name = NameOf(f.code);
    out += u"finding\t" + std::u16string(name.begin(), name.end()) + u"\t" +
           f.path + u"\t" + f.message + u"\n";
  }
  return platform::WriteStandardOutput(out) ? 0 : 1;
}
