#!/usr/bin/env python3
"""Links a MinGW-w64 program with LLVM's linker instead of GNU ld.

Debian's MinGW g++ is built with GNU ld's path fixed in, so -fuse-ld cannot change it. The driver is
asked for the link line it would run (-###); that line runs under ld.lld, which takes GNU ld's
options in its MinGW mode (-m i386pep), without the LTO plugin options only GNU ld knows. GNU ld
takes many minutes on the biggest test programs, ld.lld seconds.

Usage: mingw_lld_link.py LD_LLD COMPILER ARGS...
"""
import shlex
import subprocess
import sys


def main() -> int:
    lld, cmd = sys.argv[1], sys.argv[2:]
    probe = subprocess.run(cmd + ["-###"], capture_output=True, text=True)
    line = next((l for l in probe.stderr.splitlines() if "collect2" in l), None)
    if probe.returncode != 0 or line is None:
        sys.stderr.write(probe.stderr)
        return probe.returncode or 1
    args, skip = [], False
    for a in shlex.split(line)[1:]:
        if skip:
            skip = False
        elif a == "-plugin":
            skip = True
        elif not a.startswith("-plugin-opt="):
            args.append(a)
    return subprocess.run([lld] + args).returncode


if __name__ == "__main__":
    sys.exit(main())
