#!/usr/bin/env python3
"""Runs the end-to-end scenarios against one program: the Linux program inside its mount-namespace guard,
or waktoria.exe inside its Wine-prefix guard, each on a private Xvfb with openbox. Exit status 0 when every
check passed, 1 when one failed, 77 when the guard could not be made safe (then nothing ran)."""

import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scenarios  # noqa: E402
from harness import guards, runner  # noqa: E402


def main():
    parser = runner.arguments(__doc__)
    parser.add_argument("--program", required=True, choices=("linux", "win32"),
                        help="linux, or win32: then --exe is a host path or C:\\... inside the prefix")
    parser.add_argument("--shots", help="folder for the screenshots (default: WORK/screenshots)")
    parser.add_argument("--scenario", action="append", choices=sorted(scenarios.SCENARIOS),
                        help="run only this scenario (repeatable; default: all)")
    parser.add_argument("--arch", choices=sorted(guards.ARCHES),
                        help="win32: the Wine prefix's architecture (default win32; its own prefix in WORK)")
    parser.add_argument("--poster", help="win32: the built post_click.exe, which posts to the window")
    parser.add_argument("--holder", help="win32: the built lock_holder.exe, which stands in for the program")
    parser.add_argument("--windows", choices=sorted(guards.WINDOWS_VERSIONS),
                        help="win32: the Windows version the prefix claims from now on (default: as it is)")
    args = parser.parse_args()
    if args.program != "win32" and (args.arch or args.windows):
        parser.error("--arch and --windows are for --program win32")
    prepare = (lambda guard: guard.claim_windows(args.windows)) if args.windows else None
    return scenarios.run_guarded(args.program, args.exe, args.fake, args.work, args.layout, args.shots,
                                 args.scenario, prepare=prepare, arch=args.arch, poster=args.poster,
                                 holder=args.holder)


if __name__ == "__main__":
    sys.exit(main())
