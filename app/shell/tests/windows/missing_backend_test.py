#!/usr/bin/python3
"""Runs tessellor.exe under Wine: with no window backend in this build, it
says so on standard error and ends with status 101, opening nothing.

    missing_backend_test.py <emulator and its arguments...> <tessellor.exe>
"""

import subprocess
import sys

EXPECTED = b"the window opens: no window backend in this build: the WebView2 backend is missing\n"

run = subprocess.run(sys.argv[1:], stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
failures = []
if run.stderr != EXPECTED:
    failures.append(f"standard error was {run.stderr!r}, not {EXPECTED!r}")
if run.returncode != 101:
    failures.append(f"exit status was {run.returncode}, not 101")
if run.stdout:
    failures.append(f"standard output was {run.stdout!r}, not empty")
for failure in failures:
    print(failure)
print("missing backend: " + ("failed" if failures else "passed"))
sys.exit(1 if failures else 0)
