#!/usr/bin/env python3
"""Lists every function or class name that more than one Python file under the given folders defines,
and fails when there is one: a helper written twice is a fix made in one place and missed in the other.
What counts are a module's own names, its functions and classes and the functions nested in them; a
class's methods are the class's names (several classes each have their __init__ or run), so they do not.
Usage: python_names_defined_once.py FOLDER..."""

import ast
import os
import sys


def defined_names(tree):
    """The names a module defines in its own scope and its functions' scopes, not in its classes'."""
    names, todo = [], list(tree.body)
    while todo:
        node = todo.pop()
        if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
            names.append(node.name)
        if isinstance(node, ast.ClassDef):
            continue  # its methods are its own
        todo += [child for child in ast.iter_child_nodes(node) if isinstance(child, ast.stmt)]
    return names


def python_files(folders):
    """The .py files under the folders, in a fixed order; not in hidden folders, bytecode caches or
    build trees (a folder with a CMakeCache.txt), so that a source tree's root may be given."""
    for folder in folders:
        for root, dirs, files in os.walk(folder):
            dirs[:] = sorted(d for d in dirs if d != "__pycache__" and not d.startswith(".") and
                             not os.path.exists(os.path.join(root, d, "CMakeCache.txt")))
            yield from (os.path.join(root, f) for f in sorted(files) if f.endswith(".py"))


def report_twice(folders):
    where = {}
    for path in python_files(folders):
        with open(path, encoding="utf-8") as f:
            tree = ast.parse(f.read(), path)
        for name in set(defined_names(tree)):
            where.setdefault(name, []).append(path)
    twice = {name: paths for name, paths in sorted(where.items()) if len(paths) > 1}
    for name, paths in twice.items():
        print(f"{name}: {', '.join(paths)}")
    print(f"{len(twice)} name(s) defined in more than one file, of {len(where)}")
    return 1 if twice else 0


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    sys.exit(report_twice(sys.argv[1:]))
