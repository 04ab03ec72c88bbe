#!/usr/bin/env python3
"""gen_attribute_names.py must generate from the repository's data and refuse bad data."""
import os
import re
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from gen_test_common import ROOT, edit_rows, generator, keyed, refusal_test  # noqa: E402

DATA = os.path.join(ROOT, "data", "modes")
FILE = "attribute_names.tsv"


def set_field(index, value):
    def change(fields):
        fields[index] = value
    return change


def retotal(delta):
    return lambda text: re.sub(r"# total (\d+)", lambda m: f"# total {int(m.group(1)) + delta}", text, count=1)


CASES = [
    ("wrong total", FILE, retotal(1), "total says"),
    ("a name short", FILE, lambda t: retotal(-1)("\n".join(l for l in t.split("\n") if not keyed("x17C")(l))),
     "holds 76 names"),
    ("a name twice", FILE, edit_rows(keyed("x17C"), set_field(0, "gravity")), "listed twice"),
    ("an offset twice", FILE, edit_rows(keyed("x17C"), set_field(1, "92")), "already named"),
    ("an odd offset", FILE, edit_rows(keyed("x17C"), set_field(1, "381")), "multiple of 4"),
    ("unknown kind", FILE, edit_rows(keyed("x17C"), set_field(2, "double")), "unknown kind"),
    ("empty name", FILE, edit_rows(keyed("x17C"), set_field(0, "")), "malformed name"),
]


def main():
    return refusal_test(DATA, generator("gen_attribute_names.py"), CASES)


if __name__ == "__main__":
    sys.exit(main())
