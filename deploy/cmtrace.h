// The lines of PatchDeploy's log in the format that CMTrace and OneTrace
// read, as the field's deployment toolkits write it: one line per event,
//   <![LOG[message]LOG]!><time="HH:mm:ss.fff+bias" date="M-d-yyyy"
//   component="PatchDeploy" context="" type="1|2|3" thread="N" file="">
// with the local time, the minutes to add to it for UTC, and the type 1
// for information, 2 for a warning and 3 for a failure.
#ifndef PATCHLAUNCHER_DEPLOY_CMTRACE_H_
#define PATCHLAUNCHER_DEPLOY_CMTRACE_H_

#include <cstdint>
#include <string>

#include "deploy/verdict.h"

// The component every line names.
constexpr char16_t kLogComponent[] = u"PatchDeploy";

struct LogLine {
  std::uint64_t utcMs;  // when it happened (platform::TimeOfDay's)
  Severity severity;
  std::u16string message;
};

// A date and time of day on the proleptic Gregorian calendar.
struct CivilTime {
  int year, month, day;  // month and day from 1
  int hour, minute, second, ms;
};

// The local time of utcMs (milliseconds since 1601-01-01 UTC) for a bias
// of biasMinutes (UTC = local + bias).
CivilTime LocalTime(std::uint64_t utcMs, std::int32_t biasMinutes);

// The line, ended by CR LF. The message keeps to one line and cannot end
// the message field early: control characters are shown as \xNN (a line
// feed among them) and the field's end, "]LOG]!>", is broken up.
std::u16string CmTraceLine(const LogLine& line, std::int32_t biasMinutes,
                           std::uint32_t thread);

#endif  // PATCHLAUNCHER_DEPLOY_CMTRACE_H_
