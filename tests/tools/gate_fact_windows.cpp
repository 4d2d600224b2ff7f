// gate_fact for the demo, under Wine (gate_fact.h): the wide arguments, and
// the output as UTF-8.

#include <cstdio>
#include <string>
#include <vector>

#include "tests/programs/append_log.h"
#include "tests/tools/gate_fact.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::u16string> args;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    args.emplace_back(arg.begin(), arg.end());
  }
  std::u16string text;
  const int status = GateFact(args, &text);
  std::fputs(Utf8(std::wstring(text.begin(), text.end())).c_str(),
             status == 0 ? stdout : stderr);
  return status;
}
