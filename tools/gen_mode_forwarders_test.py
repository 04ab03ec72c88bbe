#!/usr/bin/env python3
"""gen_mode_forwarders.py must generate from the repository's data and refuse bad data."""
import os
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from gen_test_common import ROOT, accepted, generator, refused  # noqa: E402

DATA = os.path.join(ROOT, "data", "modes")
run = generator("gen_mode_forwarders.py", "--chunks", "2")

GOOD = "R\text_hook::by_name\tgm_801A4B60\tgm_801A4B60\tstd::uint64_t\t-\t-"

# (what, lines after the total line, total, expected text of the failure)
BAD = [
    ("wrong total", [GOOD], 2, "total says 2, found 1"),
    ("unknown pattern", [GOOD.replace("R\t", "Q\t", 1)], 1, "unknown pattern"),
    ("missing field", ["R\tns\tx\tx\tvoid\t-"], 1, "expected 7 fields"),
    ("duplicate symbol", [GOOD, GOOD], 2, "already defined"),
    ("unit hook without a cell", ["U\tgmresult\tefLib_Init\tefLib_Init\tvoid\t-\t-"], 1, "needs hook="),
    ("unknown hook cell", ["E\tns\tf\tf\tstd::uint64_t\t-\thook=nope"], 1, "needs hook="),
    ("entry with a narrow result", ["E\tns\tf\tf\tvoid\t-\thook=entry_hook"], 1, "answers std::uint64_t"),
    ("malformed name", ["R\tns\tf\tf-x\tvoid\t-\t-"], 1, "malformed name"),
    ("unknown option", ["R\tns\tf\tf\tvoid\t-\tfast"], 1, "unknown option"),
    ("one native, two signatures",
     ["S\tns\tf\tn\tvoid\tstd::int32_t\tnative=g", "S\tns\th\tn\tvoid\tfloat\tnative=g"], 2, "differs"),
    ("one native, two bodies",
     ["S\tns\tf\tn\tvoid\t-\tnative=g;body=ns::a", "S\tns\th\tn\tvoid\t-\tnative=g;body=ns::b"], 2, "differs"),
    ("body without a native", ["R\tns\tf\tf\tvoid\t-\tbody=ns::g"], 1, "body= names"),
    ("body of a native that does nothing", ["E\tns\tf\tf\tstd::uint64_t\t-\thook=entry_hook;native_none;body=ns::g"],
     1, "exclude each other"),
    ("fixed arguments outside the audio pattern", ["R\tns\tf\tf\tvoid\t-\tfixed=std::int32_t:1"], 1,
     "fixed= only for A"),
    ("malformed fixed argument", ["A\tns\tf\tg\tvoid\t-\tfixed=std::int32_t:one"], 1, "malformed fixed argument"),
    ("assertion with another shape", ["FA\tns\tf\t__assert\tvoid\tconst char*\t-"], 1, "FA forwards __assert"),
    ("assertion under another name",
     ["FA\tns\tf\tg\tvoid\tconst char*, std::uint32_t, const char*\t-"], 1, "FA forwards __assert"),
    ("own option on a pattern that always has one", ["FS\tns\tf\tf\tvoid\t-\town"], 1, "always has its own slot"),
    ("slot on a slotless callback", ["NG\tns\tf\tf\tvoid\t-\town"], 1, "no slot"),
    ("own option on an entry", ["N\tns\tf\tf\tvoid\t-\town"], 1, "always has its own slot"),
    ("own name offered by a function", ["A\tns\tf\tg\tstd::int32_t\t-\toffer_self"], 1,
     "offer_self only for A procedures"),
]


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        if not accepted(run(DATA, os.path.join(tmp, "out"))):
            failures += 1
        for what, lines, total, expected in BAD:
            data = os.path.join(tmp, what.replace(" ", "_"))
            os.makedirs(data)
            with open(os.path.join(data, "forwarders.tsv"), "w", encoding="utf-8") as f:
                f.write(f"# total {total}\n" + "\n".join(lines) + "\n")
            if not refused(run(data, os.path.join(tmp, "out_bad")), what, expected):
                failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
