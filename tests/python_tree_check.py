#!/usr/bin/env python3
"""Runs a Python checker over every Python file under the given folders, found when it runs (a file
added since the build was configured is checked too), with this very interpreter, and ends with the
checker's status: `python3 -m MODULE ARGUMENT... FILE...`.
Usage: python_tree_check.py FOLDER... -- MODULE [ARGUMENT...]"""

import os
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from python_names_defined_once import python_files  # noqa: E402


def check_tree(argv):
    if "--" not in argv or argv.index("--") == 0 or argv.index("--") == len(argv) - 1:
        sys.exit(__doc__)
    split = argv.index("--")
    folders, checker = argv[:split], argv[split + 1:]
    files = list(python_files(folders))
    if not files:
        sys.exit(f"no Python file under {', '.join(folders)}")
    print(f"{checker[0]} over {len(files)} Python file(s)", flush=True)
    return subprocess.run([sys.executable, "-m", *checker, *files]).returncode


if __name__ == "__main__":
    sys.exit(check_tree(sys.argv[1:]))
