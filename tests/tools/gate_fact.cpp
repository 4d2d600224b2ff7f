// Prints one fact of the gate table, for the end-to-end scripts that need a
// record that skips a patch, so that they read it from the table:
//   gate_fact skip RULE x86|x64   the first version that skips RULE's patch

#include <cstdio>
#include <cstring>
#include <string>

#include "apply/gate_table.h"
#include "platform/host/host_platform.h"

int main(int argc, char** argv) {
  if (argc != 4 || std::strcmp(argv[1], "skip") != 0) {
    std::fprintf(stderr, "usage: gate_fact skip RULE x86|x64\n");
    return 2;
  }
  const std::u16string name = host::FromUtf8(argv[2]);
  const GateRule* rule = FindGateRule(name.c_str());
  const int edition = std::strcmp(argv[3], "x64") == 0 ? 1 : 0;
  const char16_t* version =
      rule != nullptr ? rule->skipVersions.first.In(edition) : nullptr;
  if (version == nullptr) {
    std::fprintf(stderr, "gate_fact: no version skips %s\n", argv[2]);
    return 1;
  }
  std::printf("%s\n", host::ToUtf8(version).c_str());
  return 0;
}
