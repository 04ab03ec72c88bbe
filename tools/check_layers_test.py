#!/usr/bin/env python3
"""The layer check on small trees: it passes a tree that keeps the table and
fails, naming file, line and rule, on each kind of crossing planted in it."""
import os
import sys
import tempfile
import unittest

from gen_test_common import run_tool

TABLE = """# a design
<!-- layer table: begin -->
| folder | layer | never includes | tests may also include | holds |
|---|---|---|---|---|
| `low` | 0 | | `mid` | |
| `mid` | 1 | | | |
| `mid/src/game` | 1 | `low` | | |
| `side` | 1 | | | |
| `tests/support` | 1 | | | |
| `top` | 2 | `low` | `low` | |
<!-- layer table: end -->
"""

# A tree that keeps the table: own library, lower layers, tests' allowances.
GOOD = {
    "low/src/a.hpp": '#pragma once\n#include "low/src/b.hpp"\n',
    "low/src/b.hpp": "#pragma once\n",
    "low/tests/a_test.cpp": '#include "mid/src/m.hpp"\n#include "tests/support/s.hpp"\n',
    "mid/src/m.hpp": '#include "low/src/a.hpp"\n#include "m2.hpp"\n',
    "mid/src/game/g.cpp": '#include "mid/src/m.hpp"\n',
    "side/src/s.cpp": '#include "low/src/a.hpp"\n',
    "tests/support/s.hpp": '#include "low/src/a.hpp"\n',
    "top/src/t.cpp": '#include "mid/src/m.hpp"\n#include "side/src/s.cpp"\n',
    "top/tests/t_test.cpp": '#include "low/src/a.hpp"\n',
    "build/x.cpp": '#include "nowhere/x.hpp"\n',  # build trees are not read
}

# (what, file, text, words the failure must name)
PLANTED = [
    ("upward include", "low/src/up.cpp", '#include "mid/src/m.hpp"\n',
     ["low/src/up.cpp:1", "low (layer 0) may not include mid (layer 1)"]),
    ("sibling of the same layer", "side/src/s2.cpp", '\n#include "mid/src/m.hpp"\n',
     ["side/src/s2.cpp:2", "side (layer 1) may not include mid (layer 1)"]),
    ("game code reaching the machine", "mid/src/game/h.cpp", '#include "low/src/a.hpp"\n',
     ["mid/src/game/h.cpp:1", "mid/src/game never includes low"]),
    ("never rule in a library above", "top/src/u.cpp", '#  include "low/src/b.hpp"\n',
     ["top/src/u.cpp:1", "top never includes low"]),
    ("test code in a library's sources", "mid/src/t.cpp", '#include "tests/support/s.hpp"\n',
     ["mid/src/t.cpp:1", "may not include tests/support"]),
    ("include of an unknown folder", "mid/src/n.cpp", '#include "nowhere/x.hpp"\n',
     ["nowhere/x.hpp, which is in no row"]),
    ("file outside every row", "stray/s.cpp", "int x;\n", ["stray/s.cpp: in no row"]),
]


def write_tree(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)


class CheckLayers(unittest.TestCase):
    def run_on(self, files, table=TABLE):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, files)
            with open(os.path.join(root, "DESIGN.md"), "w") as f:
                f.write(table)
            return run_tool("check_layers.py", "--root", root)

    def test_a_tree_that_keeps_the_table_passes(self):
        result = self.run_on(GOOD)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "")

    def test_each_planted_crossing_fails(self):
        for what, rel, text, words in PLANTED:
            with self.subTest(what):
                result = self.run_on({**GOOD, rel: text})
                self.assertEqual(result.returncode, 1, result.stderr)
                for w in words:
                    self.assertIn(w, result.stderr)
                self.assertIn("1 include(s) cross the layer table", result.stderr)

    def test_a_missing_or_broken_table_is_refused(self):
        cases = [
            ("no markers", "# a design\n", "no layer table"),
            ("layer not a number", TABLE.replace("| `mid` | 1 |", "| `mid` | one |"), "layer 'one' is not a number"),
            ("row twice", TABLE.replace("| `side` |", "| `mid` |"), "row mid appears twice"),
        ]
        for what, table, message in cases:
            with self.subTest(what):
                result = self.run_on(GOOD, table)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(message, result.stderr)


if __name__ == "__main__":
    sys.exit(0 if unittest.main(exit=False).result.wasSuccessful() else 1)
