#!/usr/bin/env bash
# Wine's registry still takes for an ASCII letter in a key or value name
# only what tests/data/registry_fold.txt recorded: the export reader and the
# preview's snapshot fold names by that record.
. "$(dirname "$0")/lib.sh"

expect_recorded "the units the registry takes for ASCII letters" \
  registry_fold.txt registry_fold.exe
