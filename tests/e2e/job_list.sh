#!/usr/bin/env bash
# The launcher's list of a job's processes under Wine, over real jobs: the
# list takes every process of a job that fills its buffer exactly (64 and
# 256) or by one more, so that no process of a patch goes unwaited for.
. "$(dirname "$0")/lib.sh"
for n in 63 64 65 256 257; do
  expect "a job of $n processes" \
    "$(wine "$PROGRAMS/job_list.exe" "$n" </dev/null | tr -d '\r')" \
    "listed $n missed 0"
done
