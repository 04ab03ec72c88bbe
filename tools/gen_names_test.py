#!/usr/bin/env python3
"""gen_names.py must generate from the repository's data and refuse bad data."""
import os
import re
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from gen_test_common import ROOT, changed_copy, generator, refusal_test  # noqa: E402

DATA = os.path.join(ROOT, "data", "names")
run = generator("gen_names.py", "--chunks", "2")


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


def independent_of_file_order(tmp, out):
    """The repository's data, in any file order, gives the same sorted table;
    answers the failures."""
    with open(os.path.join(out, "names_table.cpp"), encoding="utf-8") as f:
        first = f.read()
    shuffled = changed_copy(DATA, tmp, "link_table.txt", lambda t: "\n".join(reversed(t.splitlines())) + "\n")
    if run(shuffled, out).returncode != 0:
        print("reversed data rejected")
        return 1
    with open(os.path.join(out, "names_table.cpp"), encoding="utf-8") as f:
        if f.read() != first:
            print("the table depends on the file order")
            return 1
    return 0


def main():
    return refusal_test(DATA, run, CASES, independent_of_file_order)


if __name__ == "__main__":
    sys.exit(main())
