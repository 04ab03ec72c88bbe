#!/usr/bin/env python3
"""gen_dat_types.py must generate from the repository's data and refuse bad data."""
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from gen_test_common import ROOT, edit_rows, keyed, refusal_test, run_tool  # noqa: E402

DATA = os.path.join(ROOT, "data", "archive")
RECORDS = os.path.join(ROOT, "data", "records")
FILE = "dat_symbols.tsv"


def run(data, out):
    return run_tool("gen_dat_types.py", "--data", os.path.join(data, FILE), "--records", RECORDS, "--out", out)


def row_of(form, text, change):
    """Rewrites the fields of the row (form, text)."""
    return edit_rows(lambda line: line.split("\t")[:2] == [form, text], change)


def set_field(column, value):
    def change(fields):
        fields[column] = value
    return change


def check(tmp, out):
    with open(os.path.join(out, "dat_types_table.cpp"), encoding="utf-8") as f:
        text = f.read()
    failures = 0
    # The more specific rule comes first, as the data lists it.
    if text.index('"ftDataGemmowCopy"') > text.index('"ftData",'):
        print("rules out of file order")
        failures += 1
    if '{"ALDYakuAll", {Kind::custom, "rawptrs"}}' not in text.split("\n")[text.split("\n").index(
            "constexpr ExactName exact_names[] = {") + 1]:
        print("exact names not in byte order")
        failures += 1
    return failures


CASES = [
    ("a wrong exact total", FILE, lambda t: t.replace("# total exact 74", "# total exact 75"),
     "74 exact names, the total says 75"),
    ("a wrong rule total", FILE, lambda t: t.replace("# total rules 21", "# total rules 20"),
     "21 rules, the total says 20"),
    ("an exact name twice", FILE, lambda t: t + "exact\tmc01\trecord\tSceneDesc\n", "listed twice"),
    ("a short name", FILE, row_of("exact", "eff", set_field(1, "ef")), "shorter than 3"),
    ("a shadowed prefix", FILE,
     lambda t: t.replace("prefix\tftDataGemmowCopy\tcustom\tgemmowhat\nprefix\tftData\tcustom\tftdata\n",
                         "prefix\tftData\tcustom\tftdata\nprefix\tftDataGemmowCopy\tcustom\tgemmowhat\n"),
     "always wins over 'ftDataGemmowCopy'"),
    ("a shadowed suffix", FILE,
     lambda t: t.replace("suffix\t_joint\trecord\tTKV_Joint\n", "").replace(
         "suffix\t_shapeanim_joint", "suffix\t_joint\trecord\tTKV_Joint\nsuffix\t_shapeanim_joint"),
     "the earlier suffix '_joint' always wins over '_shapeanim_joint'"),
    ("an unknown record", FILE, row_of("exact", "map_head", set_field(3, "NoSuchRecord")),
     "no record layout defines 'NoSuchRecord'"),
    ("an unknown kind", FILE, row_of("exact", "map_head", set_field(2, "struct")), "unknown kind"),
    ("an unknown form", FILE, lambda t: t.replace("suffix\t_fog", "infix\t_fog"), "unknown form"),
    ("a custom tag in capitals", FILE, row_of("exact", "itemdata", set_field(3, "ItemData")), "not lower-case"),
    ("a none row with a type", FILE, row_of("exact", "qelMapData", set_field(3, "TKV_Joint")), "the type '-'"),
    ("a short row", FILE, lambda t: t.replace("exact\tlupe\tcustom\tptrtable_dynmodel", "exact\tlupe\tcustom"),
     "expected form, text, kind, type"),
]


def main():
    return refusal_test(DATA, run, CASES, check)


if __name__ == "__main__":
    sys.exit(main())
