// A plan's findings as a SARIF 2.1.0 log, as code scanning reads it: a rule
// for every finding code, each finding a result at its path in the package.
#ifndef PATCHLAUNCHER_PREVIEW_SARIF_H_
#define PATCHLAUNCHER_PREVIEW_SARIF_H_

#include <string>

#include "preview/plan.h"

// The program's version, as its release names it.
extern const char kPreviewVersion[];

// The log, ending in a newline: tool.driver with its name, version and
// rules; each result's ruleId, level, message, location (its path relative
// to the package, under the uriBaseId PACKAGE) and a fingerprint that stays
// the same from run to run; an accepted finding is a suppressed result.
std::u16string RenderSarif(const Plan& plan);

// A path relative to the package as a relative URI reference: folders by
// '/', every character but the unreserved ones percent-encoded as UTF-8.
std::u16string RelativeUri(const std::u16string& path);

#endif  // PATCHLAUNCHER_PREVIEW_SARIF_H_
