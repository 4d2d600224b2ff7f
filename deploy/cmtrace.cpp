// The lines of PatchDeploy's log in CMTrace's format.

#include "deploy/cmtrace.h"

#include <cstdio>

#include "preview/words.h"

namespace {

// Turns one event into one CMTrace record. CmTraceLine has LocalTime shift the event's UTC
// milliseconds by the bias and split them into a time of day and a day number, which CivilFromDays
// makes a date. The message passes through OneLine before it is framed, so that its text cannot
// end the field early.
constexpr std::int64_t kMsPerDay = 86400000;
// Days from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kDays1601To1970 = 134774;

// The date of a day counted from 1970-01-01 (H. Hinnant's civil_from_days).
void CivilFromDays(std::int64_t days, CivilTime* t) {
  // Counts from 0000-03-01 instead, so that a leap day ends its year and the months need no leap
  // case. Day 0 becomes 719468: era 4, year 369 of it, day 306, mp 10, which gives 1 January 1970.
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear =
      dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t mp = (5 * dayOfYear + 2) / 153;
  t->day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  t->month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t->year = static_cast<int>(yearOfEra + era * 400 + (t->month <= 2 ? 1 : 0));
}

// The message as one line that cannot close its field.
std::u16string OneLine(const std::u16string& message) {
  static const std::u16string kEnd = u"]LOG]!>";
  std::u16string text = Shown(message);
  for (std::size_t at = text.find(kEnd); at != std::u16string::npos;
       at = text.find(kEnd, at)) {
    // Only the last character is replaced, so the text at this place no longer matches and the
    // search can resume from it.
    text.replace(at + kEnd.size() - 1, 1, u"\\x3e");
  }
  return text;
}

}  // namespace

CivilTime LocalTime(std::uint64_t utcMs, std::int32_t biasMinutes) {
  const std::int64_t local = static_cast<std::int64_t>(utcMs) -
                             std::int64_t{biasMinutes} * 60000 -
                             kDays1601To1970 * kMsPerDay;
  std::int64_t days = local / kMsPerDay;
  std::int64_t inDay = local % kMsPerDay;
  // Division truncates toward zero, so a time before 1970 leaves a negative remainder: -1 ms
  // becomes day -1 at 23:59:59.999.
  if (inDay < 0) {
    inDay += kMsPerDay;
    --days;
  }
  CivilTime t{};
  CivilFromDays(days, &t);
  t.hour = static_cast<int>(inDay / 3600000);
  t.minute = static_cast<int>(inDay / 60000 % 60);
  t.second = static_cast<int>(inDay / 1000 % 60);
  t.ms = static_cast<int>(inDay % 1000);
  return t;
}

std::u16string CmTraceLine(const LogLine& line, std::int32_t biasMinutes,
                           std::uint32_t thread) {
  const CivilTime t = LocalTime(line.utcMs, biasMinutes);
  char stamp[96];
  // The bias is written with its sign and at least three digits: -60 as -060, 0 as +000.
  std::snprintf(stamp, sizeof stamp,
                "time=\"%02d:%02d:%02d.%03d%+04d\" date=\"%d-%d-%04d\"", t.hour,
                t.minute, t.second, t.ms, static_cast<int>(biasMinutes),
                t.month, t.day, t.year);
  return u"<![LOG[" + OneLine(line.message) + u"]LOG]!><" + Widened(stamp) +
         u" component=\"" + kLogComponent + u"\" context=\"\" type=\"" +
         Decimal(static_cast<int>(line.severity)) + u"\" thread=\"" +
         Decimal(thread) + u"\" file=\"\">\r\n";
}
