#!/usr/bin/env python3
"""gen_kind_tables.py must generate from the repository's data and refuse bad data."""
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from gen_test_common import ROOT, edit_rows, generator, keyed, refusal_test  # noqa: E402

DATA = os.path.join(ROOT, "data", "tables")
run = generator("gen_kind_tables.py")


def kinds_of_row(row, old, new):
    """Edits the kinds column of one function-table row."""
    def change(fields):
        assert old in fields[5], (row, old)
        fields[5] = fields[5].replace(old, new, 1)
    return edit_rows(keyed(row), change)


def kind_field(kind, column, new):
    """Replaces one field of a kind's row."""
    def change(fields):
        fields[column] = new
    return edit_rows(keyed(kind), change)


CASES = [
    ("a wrong costume total", "kinds.tsv", lambda t: t.replace("# total costumes 133", "# total costumes 134"),
     "133 costumes, the total says 134"),
    ("kinds out of order", "kinds.tsv", lambda t: t.replace("\n3\tQg\t", "\n4\tQg\t"), "out of order"),
    ("a code used twice", "kinds.tsv", kind_field("1", 1, "Qd"), "repeated code"),
    ("a malformed joint form", "kinds.tsv", kind_field("0", 7, "6K"), "joint is 5K or Share"),
    ("three demo symbols", "kinds.tsv", kind_field("11", 9, "ftDemoA ftDemoB ftDemoC"), "four symbols"),
    ("a table that is not listed", "kinds.tsv", kind_field("29", 11, "ftData_MotionStates_Kind29"),
     "no action-state table of its own"),
    ("kind 4's names copied", "kinds.tsv", kind_field("4", 10, "owned"), "name_builds, the total says"),
    ("a missing store", "kinds.tsv", lambda t: t.replace("# total writes 844", "# total writes 845"),
     "writes, the total says"),
    ("a null where an empty entry was", "kind_routines.tsv", kinds_of_row("1", "32=nop", "32"), "nop, the total says"),
    ("a clone with its own routine", "kind_routines.tsv", kinds_of_row("4", "11=10", "11"), "shared, the total says"),
    ("a reference to a kind without a routine", "kind_routines.tsv", kinds_of_row("2", "15", "15 16=14"),
     "which has no routine"),
    ("a kind listed twice", "kind_routines.tsv", kinds_of_row("0", "0-32", "0-32 5"), "listed twice"),
    ("a kind out of range", "kind_routines.tsv", kinds_of_row("0", "0-32", "0-33"), "out of range"),
    ("a malformed item", "kind_routines.tsv", kinds_of_row("12", "8 24", "8,24"), "malformed item"),
    ("a row outside the function table", "kind_routines.tsv",
     lambda t: t.replace("\n26\tonModelRender", "\n41\tonModelRender"), "out of range"),
    ("a table row unlike the kinds' tables", "kind_routines.tsv", kinds_of_row("3", "31 32", "32"),
     "differ from those with a motion table"),
    ("one routine in arrays of two element types", "kind_routines.tsv",
     lambda t: t.replace("Init_UnkMotionStates1\t12", "Init_OnItemPickup\t12"), "is in arrays of"),
    ("an unknown element", "kind_routines.tsv", lambda t: t.replace("\trender\t", "\tdraw\t"), "unknown element"),
    ("a built routine in no array", "kind_built.tsv",
     lambda t: t + "ftQd_Nothing\tquorl_fighter::nothing\tquorl_fighter/src/tables_kind.hpp\tplain\n",
     "is in no per-kind array"),
    ("a built routine without a header", "kind_built.tsv",
     lambda t: t.replace("quorl_fighter/src/tables_kind.hpp\t", "\t", 1), "expected name, function, header"),
]


def main():
    return refusal_test(DATA, run, CASES)


if __name__ == "__main__":
    sys.exit(main())
