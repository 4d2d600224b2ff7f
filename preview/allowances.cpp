// The findings a package's maker accepts on purpose: matched by code, and by
// path as Windows compares names (letter case aside).

#include "preview/allowances.h"

#include "platform/tools.h"
#include "preview/finding_codes.h"

bool ParseAllowance(const std::u16string& text, Allowance* allowance,
                    std::u16string* error) {
  const std::size_t colon = text.find(u':');
  const std::u16string code = text.substr(0, colon);
  allowance->given = text;
  allowance->path.clear();
  if (colon != std::u16string::npos) {
    allowance->path = text.substr(colon + 1);
    for (char16_t& c : allowance->path) {
      if (c == u'/') c = u'\\';
    }
  }
  bool ascii = true;
  for (char16_t c : code) ascii = ascii && c < 0x80;
  const FindingCode* row =
      ascii ? FindFindingCode(std::string(code.begin(), code.end())) : nullptr;
  if (row == nullptr) {
    *error = u"--allow " + text + u": " + code +
             u" is no finding's code (see --help and the table in "
             u"docs/making-packages.md)";
    return false;
  }
  allowance->code = row->code;
  if (colon != std::u16string::npos && allowance->path.empty()) {
    *error = u"--allow " + text + u": the path after the colon is empty";
    return false;
  }
  return true;
}

namespace {

bool Takes(const Allowance& a, const Finding& f) {
  if (a.code != f.code) return false;
  if (a.path.empty()) return true;
  const std::u16string want = platform::UpcaseFileName(a.path);
  const std::u16string path = platform::UpcaseFileName(f.path);
  if (want.back() == u'\\') return path.compare(0, want.size(), want) == 0;
  return path == want;
}

}  // namespace

void ApplyAllowances(const std::vector<Allowance>& allowances, Plan* plan) {
  std::vector<bool> used(allowances.size(), false);
  for (Finding& f : plan->findings) {
    for (std::size_t i = 0; i < allowances.size() && f.allowedBy.empty(); ++i) {
      if (!Takes(allowances[i], f)) continue;
      f.allowedBy = allowances[i].given;
      used[i] = true;
    }
  }
  for (std::size_t i = 0; i < allowances.size(); ++i) {
    if (!used[i]) {
      plan->notes.push_back(u"--allow " + allowances[i].given +
                            u" accepts no finding of this package");
    }
  }
}

std::size_t CountUnaccepted(const Plan& plan) {
  std::size_t n = 0;
  for (const Finding& f : plan.findings) n += f.allowedBy.empty() ? 1 : 0;
  return n;
}
