#!/usr/bin/env bash
# Wine still answers each look at a named mutex as tests/data/mutex_look.txt
# recorded: the host's mutexes, behind the launcher's waits and the
# preview's answers, are held to that record.
. "$(dirname "$0")/lib.sh"

expect_recorded "what a look at a named mutex answers, call by call" \
  mutex_look.txt mutex_look.exe
