#!/usr/bin/env bash
# Wine's RegQueryValueExW still answers each call as
# tests/data/value_query.txt recorded: the host's simulated registry, behind
# the preview's reads of whole values, is held to that record.
. "$(dirname "$0")/lib.sh"

expect_recorded "what RegQueryValueExW answers, call by call" \
  value_query.txt value_query.exe
