#!/usr/bin/env python3
"""gen_names.py must generate from the repository's data and refuse bad data."""
import os
import re
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from gen_test_common import ROOT, accepted, changed_copy, count_refusal_misses, run_tool  # noqa: E402

DATA = os.path.join(ROOT, "data", "names")


def run(data, out):
    return run_tool("gen_names.py", "--data", data, "--out", out, "--chunks", "2")


CASES = [
    ("a wrong total", "link_table.txt", lambda t: t.replace("# total 7249", "# total 7248"), "the total says"),
    ("a duplicate", "link_two_object.txt", lambda t: t.replace("# total 76", "# total 77") + "GObj_PReorder\n",
     "occurs twice"),
    ("a malformed name", "silent.tsv", lambda t: t + "bad name\tzero\n", "malformed name"),
    ("a seam of a built function", "seams.tsv", lambda t: re.sub(r"# total zero (\d+)",
                                                                  lambda m: f"# total zero {int(m.group(1)) + 1}", t)
     + "GObj_Create\tzero\n", "has a body"),
    ("a do-nothing name outside the table", "link_do_nothing.txt", lambda t: t.replace("# total 883", "# total 884")
     + "Nowhere_1234\n", "is not in link_table.txt"),
    ("a wrong per-kind total", "stub_answers.tsv", lambda t: t.replace("# total all_ones 4", "# total all_ones 5"),
     "records of all_ones"),
]


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "out")
        # The repository's data, in any file order, gives the same sorted table.
        if not accepted(run(DATA, out)):
            return 1
        with open(os.path.join(out, "names_table.cpp"), encoding="utf-8") as f:
            first = f.read()
        shuffled = changed_copy(DATA, tmp, "link_table.txt", lambda t: "\n".join(reversed(t.splitlines())) + "\n")
        if run(shuffled, out).returncode != 0:
            print("reversed data rejected")
            return 1
        with open(os.path.join(out, "names_table.cpp"), encoding="utf-8") as f:
            if f.read() != first:
                print("the table depends on the file order")
                failures += 1
        failures += count_refusal_misses(CASES, DATA, tmp, lambda data: run(data, out))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
