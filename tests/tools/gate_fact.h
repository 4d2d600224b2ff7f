// The facts of the gate table that scripts ask for, read from the table
// itself. One logic for both builds of gate_fact: the host's, for the
// end-to-end scripts, and the Windows one, for the demo, which builds only
// for Windows and runs it under Wine.
#ifndef PATCHLAUNCHER_TESTS_TOOLS_GATE_FACT_H_
#define PATCHLAUNCHER_TESTS_TOOLS_GATE_FACT_H_

#include <string>
#include <vector>

// gate_fact's command line, after the program's name:
//   FACT RULE x86|x64   one fact of RULE's row in that edition
//   table               every fact of every row, a line each:
//                       RULE, edition, FACT and text, tab-separated
// FACT is view (the registry view that the row reads in, 64 or 32), key
// or second_key (the keys it reads), value (the value that holds the
// version), skip or second_skip (the versions that skip the patch),
// name_value or name (the value that must hold the display name, and that
// name). Fills *text with the output, or the message, and returns the exit
// status: 0, 1 when the row has no such fact, 2 for bad usage.
int GateFact(const std::vector<std::u16string>& args, std::u16string* text);

#endif  // PATCHLAUNCHER_TESTS_TOOLS_GATE_FACT_H_
