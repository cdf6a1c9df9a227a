#!/usr/bin/env python3
"""Reads ctest's own report of a run and fails when a test labelled audio,
x11, a11y or wayland among those selected did not run to the end: skipped,
not run, or missing from the report. A test labelled windows (the run under
Wine) must be in the report and have run; it may skip where a case does not
apply on Windows. A full run (no ctest arguments) must also have run tests of
the labels audio, x11, a11y and wayland, or of the labels named after it (a
run chosen by label, or the Windows run: audio windows).

Usage: check-required-tests.py <ctest --show-only=json-v1 output> <junit report> <number of ctest arguments> [label...]
"""
import json
import sys
import xml.etree.ElementTree as ET

REQUIRED = ("audio", "x11", "a11y", "wayland", "windows")
NO_SKIP = ("audio", "x11", "a11y", "wayland")
DEFAULT_MUST_RUN = ("audio", "x11", "a11y", "wayland")


def labels(test):
    for prop in test.get("properties", []):
        if prop.get("name") == "LABELS":
            return set(prop.get("value", []))
    return set()


def main():
    listing, report, argc = sys.argv[1], sys.argv[2], int(sys.argv[3])
    must_run = tuple(sys.argv[4:]) or DEFAULT_MUST_RUN
    try:
        with open(listing) as f:
            selected = {t["name"]: labels(t) for t in json.load(f)["tests"]}
    except (OSError, ValueError, KeyError) as e:
        print(f"required tests: no list of the tests ({e})")
        return 1
    required = {name: ls & set(REQUIRED) for name, ls in selected.items() if ls & set(REQUIRED)}
    try:
        cases = {c.get("name"): c for c in ET.parse(report).getroot().iter("testcase")}
    except (OSError, ET.ParseError) as e:
        print(f"required tests: no ctest report ({e})")
        return 1

    problems = []
    ran = {label: 0 for label in REQUIRED}
    for name, ls in sorted(required.items()):
        case = cases.get(name)
        if case is None:
            problems.append(f"{name}: not in ctest's report")
            continue
        skipped = case.find("skipped")
        if case.get("status") == "fail" and skipped is None:
            continue  # ctest has reported it and fails the run
        if skipped is not None and not ls & set(NO_SKIP):
            continue  # a case that does not apply on Windows says so
        if case.get("status") != "run" or skipped is not None:
            why = skipped.get("message", "") if skipped is not None else ""
            problems.append(f"{name}: {case.get('status')} {why}".rstrip())
            continue
        for label in ls:
            ran[label] += 1
    if argc == 0:
        for label, count in ran.items():
            if count == 0 and label in must_run:
                problems.append(f"no test labelled {label} ran")

    summary = ", ".join(f"{count} {label}" for label, count in ran.items() if label in must_run or count)
    summary += " passed"
    if problems:
        print(f"required tests: {len(problems)} did not run ({summary}):")
        for p in problems:
            print(f"  {p}")
        return 1
    print(f"required tests: every one ran ({summary})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
