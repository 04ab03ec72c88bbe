#!/usr/bin/env python3
"""gen_tables.py must generate from the repository's data and refuse bad data."""
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from gen_test_common import ROOT, edit_rows, generator, refusal_test  # noqa: E402

DATA = os.path.join(ROOT, "data", "tables")
run = generator("gen_tables.py")


def swap_slot(row_prefix, old, new):
    """Edits the one row starting with row_prefix, replacing a field."""
    def change(fields):
        fields[fields.index(old)] = new
    return edit_rows(lambda line: line.startswith(row_prefix), change)


CASES = [
    ("a wrong null total", "common.tsv", lambda t: t.replace("# total null 69", "# total null 70"),
     "null slots, the total says"),
    ("a null where a callback was", "common.tsv", swap_slot("14\tWait\t", "*", "-"), "null slots, the total says"),
    ("a no-op where a null was", "demo.tsv",
     lambda t: swap_slot("1\tunnamed\t", "-", "nop")(t.replace("# total null 67", "# total null 66")),
     "nop slots, the total says"),
    ("a missing row", "common.tsv", lambda t: t.replace("340\tBarrel", "#340\tBarrel"), "rows, the total says"),
    ("ids out of order", "common.tsv", lambda t: t.replace("15\tWalk", "16\tWalk", 1), "out of order"),
    ("a row count unlike the list", "motion_states.txt", lambda t: t.replace("ftData_803C52A0\t14", "ftData_803C52A0\t15")
     .replace("# total rows 1369", "# total rows 1370").replace("# total slots 6845", "# total slots 6850")
     .replace("# total function 5561", "# total function 5566"), "the list says"),
    ("set totals that do not add up", "motion_states.txt", lambda t: t.replace("# total nop 918", "# total nop 917"),
     "do not add up"),
    ("more no-op slots than the set has", "motion_states.txt",
     lambda t: t.replace("# total nop 918", "# total nop 80").replace("# total function 5561", "# total function 6399"),
     "nop in the tables"),
    ("numbers in a table read from the disc", "common.tsv", lambda t: t.replace("0\tDeadDown\tdisc", "0\tDeadDown\t-1"),
     "no numbers of its own"),
    ("a malformed flag word", "demo.tsv", lambda t: t.replace("3\tunnamed\t3\t00000000", "3\tunnamed\t3\t0000"),
     "malformed numbers"),
    ("an unnamed row by the rule", "demo.tsv", swap_slot("4\tunnamed\t", "-", "*"), "unnamed row names"),
    ("one function in two kinds of field", "common.tsv", swap_slot("12\tRebirth\t", "ftCo_Rebirth_Cam",
                                                                   "ftCo_Wait_Anim"), "fills both"),
    ("a built name in no table", "built.tsv", lambda t: t + "ftCo_Nothing_Anim\tquorl_fighter/src/x.hpp\n",
     "is in no table"),
]


def main():
    return refusal_test(DATA, run, CASES)


if __name__ == "__main__":
    sys.exit(main())
