// A stand-in for a running application of the suite, which the launcher can
// end like any process.

#include "tests/programs/standin_wait.h"

int wmain(int argc, wchar_t** argv) { return SignalReadyAndWait(argc, argv); }
