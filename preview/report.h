// A plan as people read it, and as one JSON document for programs.
#ifndef PATCHLAUNCHER_PREVIEW_REPORT_H_
#define PATCHLAUNCHER_PREVIEW_REPORT_H_

#include <string>

#include "preview/plan.h"
#include "preview/verify.h"

// The plan as a table: the machine, the edition and why, every patch in run
// order with its decision, reads and reason, and the findings.
std::u16string RenderTable(const Plan& plan);

// The plan as one JSON document (schema_version 1), ending in a newline;
// with a verification, it holds it as "verify".
std::u16string RenderJson(const Plan& plan,
                          const Verification* verification = nullptr);

// A text as a JSON string, between its quotes: for PatchDeploy's document,
// which holds the preview's.
std::u16string JsonString(const std::u16string& s);

// The verification as people read it: the machine, the result and each
// reason with its reads, and the patches that could not be verified.
std::u16string RenderVerifyTable(const Plan& plan, const Verification& v);

#endif  // PATCHLAUNCHER_PREVIEW_REPORT_H_
