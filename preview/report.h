// A plan as people read it, and as one JSON document for programs.
#ifndef PATCHLAUNCHER_PREVIEW_REPORT_H_
#define PATCHLAUNCHER_PREVIEW_REPORT_H_

#include <string>

#include "preview/plan.h"

// The plan as a table: the machine, the edition and why, every patch in run
// order with its decision, reads and reason, and the findings.
std::u16string RenderTable(const Plan& plan);

// The plan as one JSON document (schema_version 1), ending in a newline.
std::u16string RenderJson(const Plan& plan);

#endif  // PATCHLAUNCHER_PREVIEW_REPORT_H_
