#!/usr/bin/env python3
"""Fails on any quoted #include that crosses the layer table of DESIGN.md.

A file's row is the table's longest folder that prefixes its path; so is an
include's. A file may include its own library, any library of a lower layer
(unless its row's "never includes" names it), and, in a `tests/` folder, the
shared test code under `tests/` and the folders of "tests may also include".
Every C++ file and every include with a folder must fall under some row.
"""
import argparse
import os
import re
import sys

BEGIN = "<!-- layer table: begin -->"
END = "<!-- layer table: end -->"
SOURCE_SUFFIXES = (".cpp", ".hpp", ".h", ".cc", ".inc")
SKIP_DIRS = {".git", "data", "scripts", "cmake", "node_modules"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


class Row:
    def __init__(self, folder, layer, never, tests_also):
        self.folder = folder
        self.layer = layer
        self.never = never
        self.tests_also = tests_also

    @property
    def library(self):
        # tests/support and tests/fixtures are libraries of their own.
        parts = self.folder.split("/")
        return "/".join(parts[:2]) if parts[0] == "tests" else parts[0]


def names(cell):
    return [n.strip().strip("`") for n in cell.split(",") if n.strip().strip("`")]


def read_table(design_path):
    with open(design_path, encoding="utf-8") as f:
        text = f.read()
    if BEGIN not in text or END not in text:
        raise SystemExit(f"check_layers: {design_path}: no layer table (markers {BEGIN!r} … {END!r})")
    rows = {}
    body = text.split(BEGIN, 1)[1].split(END, 1)[0]
    for line in body.splitlines():
        line = line.strip()
        if not line.startswith("|") or line.startswith("|---"):
            continue
        cells = [c.strip() for c in line.strip("|").split("|")]
        if cells[0] == "folder":
            continue
        if len(cells) < 4:
            raise SystemExit(f"check_layers: {design_path}: short table row: {line}")
        folder = cells[0].strip("`")
        try:
            layer = int(cells[1])
        except ValueError:
            raise SystemExit(f"check_layers: {design_path}: row {folder}: layer {cells[1]!r} is not a number")
        if folder in rows:
            raise SystemExit(f"check_layers: {design_path}: row {folder} appears twice")
        rows[folder] = Row(folder, layer, names(cells[2]), names(cells[3]))
    if not rows:
        raise SystemExit(f"check_layers: {design_path}: the layer table is empty")
    return rows


def row_of(path, rows):
    best = None
    for folder, row in rows.items():
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best.folder):
                best = row
    return best


def under(path, folder):
    return path == folder or path.startswith(folder + "/")


def in_tests(path, row):
    rest = path[len(row.folder):].lstrip("/")
    return rest.startswith("tests/") or row.library.startswith("tests/")


def check_include(path, target, rows):
    """The reason `path` may not include `target`, or None."""
    src = row_of(path, rows)
    dst = row_of(target, rows)
    if dst is None:
        return f"includes {target}, which is in no row of the layer table"
    testing = in_tests(path, src)
    for never in src.never:
        if under(target, never) and not (testing and any(under(target, t) for t in src.tests_also)):
            return f"includes {target}: {src.folder} never includes {never}"
    if dst.library == src.library or dst.layer < src.layer:
        return None
    if testing and (target.startswith("tests/") or any(under(target, t) for t in src.tests_also)):
        return None
    return (f"includes {target}: {src.folder} (layer {src.layer}) may not include "
            f"{dst.folder} (layer {dst.layer})")


def sources(root):
    for dirpath, dirnames, filenames in os.walk(root):
        rel_dir = os.path.relpath(dirpath, root)
        if rel_dir == ".":
            dirnames[:] = [d for d in dirnames if d not in SKIP_DIRS and not d.startswith("build")]
        dirnames.sort()
        for name in sorted(filenames):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.normpath(os.path.join(rel_dir, name)).replace(os.sep, "/")


def check(root, design_path):
    rows = read_table(design_path)
    problems = []
    for rel in sources(root):
        if row_of(rel, rows) is None:
            problems.append(f"{rel}: in no row of the layer table")
            continue
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m or "/" not in m.group(1):
                    continue
                why = check_include(rel, m.group(1), rows)
                if why:
                    problems.append(f"{rel}:{number}: {why}")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(__file__), ".."))
    parser.add_argument("--design", help="the table's file (default: <root>/DESIGN.md)")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    problems = check(root, args.design or os.path.join(root, "DESIGN.md"))
    for p in problems:
        print(f"check_layers: {p}", file=sys.stderr)
    if problems:
        print(f"check_layers: {len(problems)} include(s) cross the layer table", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
