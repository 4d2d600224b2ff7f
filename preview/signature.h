// Whether the package's programs carry an Authenticode signature, read from
// their PE headers on every system, and whether it holds: on Windows as
// Windows' trust answers, elsewhere as the preview's own check finds it.
// Smart App Control refuses to start an unsigned program it does not know.
#ifndef PATCHLAUNCHER_PREVIEW_SIGNATURE_H_
#define PATCHLAUNCHER_PREVIEW_SIGNATURE_H_

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/tools.h"
#include "preview/authenticode.h"
#include "preview/plan.h"

// The verdict of the file at path, from one read of its start (at most
// kImageStartBytes) and, when it shows a certificate table, one read of
// the table (at most kMostTableBytes): kSigned only when the table's first
// entry holds a signature.
ImageHeaders InspectImageFile(const char16_t* path);

// How the signatures are judged: live, Windows is asked (where it can
// answer); with anchors (the PEM text of --trust), a chain must lead to one
// of them where the preview checks signatures itself.
struct SignatureTrust {
  bool windows = false;
  const std::vector<std::uint8_t>* anchors = nullptr;
};

// What the judging of the signatures of a plan found beside its findings,
// for the notes and the report: each program at most once.
struct SignatureSummary {
  std::set<std::u16string> judged;  // the paths seen, relative
  int unchecked = 0;  // signatures read and checked by nobody here
  std::vector<SignatureReport> reports;  // those checked here
};

// Findings about the signatures of the collected patches (package: the
// package folder, ending in a backslash), in the patches' order, each patch
// judged once whatever the lists it is in; the codes are those of
// preview/finding_codes.cpp (patch_unsigned, signature_tampered, ...).
void AddSignatureFindings(const std::u16string& package,
                          const std::vector<PlanPatch>& patches,
                          const SignatureTrust& trust,
                          std::vector<Finding>* findings,
                          SignatureSummary* summary);

// The findings of the launcher beside the patch folders: none there (the
// package cannot run), or one without a signature (SmartScreen's "Windows
// protected your PC" and an unknown publisher), then its signature judged
// as a patch's.
void AddLauncherFindings(const std::u16string& package,
                         const SignatureTrust& trust,
                         std::vector<Finding>* findings,
                         SignatureSummary* summary);

// Reads the file of anchors that --trust names (PEM certificates, at most
// 16 MB): false, with error naming the file, when it cannot be read or
// holds no certificate that can be, or when this program does not check
// signatures itself.
bool ReadTrustFile(const std::u16string& file, std::vector<std::uint8_t>* pem,
                   std::size_t* count, std::u16string* error);

// The notes of a summary: signatures read and not checked, checked without
// anchors, without a timestamp, or with one whose authority is not among
// the anchors.
void AddSignatureNotes(const SignatureSummary& summary, bool anchorsGiven,
                       std::vector<std::u16string>* notes);

#endif  // PATCHLAUNCHER_PREVIEW_SIGNATURE_H_
