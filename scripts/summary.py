"""The test command's result over every suite it ran, from ctest's JUnit files.

usage: summary.py [--failed-step TEXT]... SUITE=JUNIT_FILE[=LOG]...
       summary.py --counts SUITE=JUNIT_FILE

Prints what failed (with the end of each failed test's output, less the
lines of checks that passed), what was skipped, and last the one line
"N passed, M failed, K skipped"; exits 1 on any failure or skip: the test
command runs every test it registers, and a test that could not run here
has proved nothing.
A step that failed before its tests could run (--failed-step) and a suite
without a readable result count as one failure each.
With --counts it prints only that line, for one suite, and exits 0: the
test command shows it as each suite ends.
"""

import sys
import xml.etree.ElementTree as ET

TAIL_LINES = 25


def outcome(case):
    """passed, skipped or failed, as ctest itself counts a test."""
    status = case.get("status")
    if status == "run":
        return "passed", ""
    skipped = case.find("skipped")
    reason = skipped.get("message", "") if skipped is not None else ""
    if status == "notrun" and (reason.startswith("SKIP_") or reason == "Disabled"):
        return "skipped", ""
    if status == "notrun":
        return "failed", reason
    return "failed", ""


def tail(text):
    lines = [line for line in (text or "").rstrip().splitlines()
             if not line.startswith("ok: ")]
    return lines[-TAIL_LINES:]


def tally(suites):
    """Over (suite, JUnit file, log) triples: how many tests passed, and each
    failure and skip with what to show of it."""
    passed, failures, skipped = 0, [], []
    for suite, path, log in suites:
        try:
            cases = ET.parse(path).getroot().iter("testcase")
        except (OSError, ET.ParseError):
            failures.append((f"{suite}: no test results", path, []))
            continue
        for case in cases:
            kind, reason = outcome(case)
            name = f"{suite}: {case.get('name')}"
            if kind == "passed":
                passed += 1
            elif kind == "skipped":
                skipped.append(name)
            else:
                output = tail(case.findtext("system-out"))
                if log:
                    output.append(f"(the whole output: {log})")
                failures.append((name, reason, output))
    return passed, failures, skipped


def counts(passed, failures, skipped):
    return f"{passed} passed, {len(failures)} failed, {len(skipped)} skipped"


def main(argv):
    failed_steps, suites, counts_only = [], [], False
    args = iter(argv)
    for arg in args:
        if arg == "--failed-step":
            failed_steps.append(next(args))
        elif arg == "--counts":
            counts_only = True
        else:
            suite, path, *log = arg.split("=", 2)
            suites.append((suite, path, log[0] if log else ""))

    passed, failures, skipped = tally(suites)
    if counts_only:
        print(counts(passed, failures, skipped))
        return 0
    failures[:0] = [(step, "", []) for step in failed_steps]

    for name, reason, output in failures:
        print(f"--- {name}" + (f" ({reason})" if reason else ""))
        for line in output:
            print(f"    {line}")
    for name in skipped:
        print(f"--- skipped: {name}")
    if failures:
        print("failed:")
        for name, _, _ in failures:
            print(f"  {name}")
    print(counts(passed, failures, skipped))
    return 1 if failures or skipped else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
