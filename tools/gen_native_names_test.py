#!/usr/bin/env python3
"""gen_native_names.py must generate from the repository's data and refuse bad data."""
import os
import re
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from gen_test_common import ROOT, edit_rows, generator, keyed, refusal_test  # noqa: E402

DATA = os.path.join(ROOT, "data", "names")
FILE = "native_names.tsv"
REPORTERS = "reporters.tsv"


def set_field(index, value):
    def change(fields):
        fields[index] = value
    return change


def retotal(delta):
    return lambda text: re.sub(r"# total (\d+)", lambda m: f"# total {int(m.group(1)) + delta}", text, count=1)


def drop_row(name):
    return lambda text: retotal(-1)("\n".join(line for line in text.split("\n") if not keyed(name)(line)))


def twice(name):
    def edit(text):
        row = next(line for line in text.split("\n") if keyed(name)(line))
        return retotal(1)(text.rstrip("\n") + "\n" + row + "\n")
    return edit


CASES = [
    ("wrong total", FILE, retotal(1), "total says"),
    ("a name short of the table", FILE, drop_row("memzero"), "holds 241 names"),
    ("a name listed twice", FILE, lambda text: drop_row("memzero")(twice("PSMTXCopy")(text)),
     "listed twice"),
    ("unknown word kind", FILE, edit_rows(keyed("memzero"), set_field(2, "p,u32")), "unknown word kind"),
    ("word count against kinds", FILE, edit_rows(keyed("memzero"), set_field(1, "3")), "but 2 word kinds"),
    ("unknown answer", FILE, edit_rows(keyed("memzero"), set_field(3, "i64")), "unknown answer"),
    ("unknown body", FILE, edit_rows(keyed("memzero"), set_field(4, "later")), "unknown body"),
    ("a slot that never returns", FILE, edit_rows(keyed("__assert"), set_field(4, "slot")), "never return"),
    ("malformed name", FILE, edit_rows(keyed("memzero"), set_field(0, "mem-zero")), "malformed name"),
    ("reporter total", REPORTERS, retotal(1), "total says"),
    ("a reporter short", REPORTERS, lambda text: retotal(-1)("\n".join(
        line for line in text.split("\n") if not keyed("MTXOrtho")(line))), "41 reporters"),
    ("reporter listed twice", REPORTERS, lambda text: "\n".join(
        line for line in twice("MTXOrtho")(text).split("\n") if not keyed("Qel_Enabled")(line))
        .replace("# total 42", "# total 41"), "listed twice"),
    ("reporter argument kind", REPORTERS, edit_rows(keyed("MTXOrtho"), set_field(1, "address,f64")),
     "unknown argument kind"),
    ("reporter answer", REPORTERS, edit_rows(keyed("MTXOrtho"), set_field(2, "u8")), "unknown answer"),
    ("native answerer lacking the row", REPORTERS, edit_rows(keyed("Qel_Enabled"), set_field(3, "N")),
     "lacks it"),
]


def main():
    return refusal_test(DATA, generator("gen_native_names.py"), CASES)


if __name__ == "__main__":
    sys.exit(main())
