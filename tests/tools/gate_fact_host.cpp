// gate_fact for the end-to-end scripts (gate_fact.h): UTF-8 arguments and
// output, as Linux has them.

#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/host_platform.h"
#include "tests/tools/gate_fact.h"

int main(int argc, char** argv) {
  std::vector<std::u16string> args;
  for (int i = 1; i < argc; ++i) args.push_back(host::FromUtf8(argv[i]));
  std::u16string text;
  const int status = GateFact(args, &text);
  std::fputs(host::ToUtf8(text).c_str(), status == 0 ? stdout : stderr);
  return status;
}
