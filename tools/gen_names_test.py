#!/usr/bin/env python3
"""gen_names.py must generate from the repository's data and refuse bad data."""
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GEN = os.path.join(ROOT, "tools", "gen_names.py")
DATA = os.path.join(ROOT, "data", "names")


def run(data, out):
    return subprocess.run([sys.executable, GEN, "--data", data, "--out", out, "--chunks", "2"], capture_output=True,
                          text=True)


def with_change(tmp, file, edit):
    data = os.path.join(tmp, "data")
    shutil.rmtree(data, ignore_errors=True)
    shutil.copytree(DATA, data)
    path = os.path.join(data, file)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    with open(path, "w", encoding="utf-8") as f:
        f.write(edit(text))
    return data


CASES = [
    ("a wrong total", "link_table.txt", lambda t: t.replace("# total 7249", "# total 7248"), "the total says"),
    ("a duplicate", "link_two_object.txt", lambda t: t.replace("# total 76", "# total 77") + "GObj_PReorder\n",
     "occurs twice"),
    ("a malformed name", "silent.tsv", lambda t: t + "bad name\tzero\n", "malformed name"),
    ("a seam of a built function", "seams.tsv", lambda t: t.replace("# total zero 135", "# total zero 136")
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
        ok = run(DATA, out)
        if ok.returncode != 0:
            print("repository data rejected:", ok.stderr)
            return 1
        with open(os.path.join(out, "names_table.cpp"), encoding="utf-8") as f:
            first = f.read()
        shuffled = with_change(tmp, "link_table.txt", lambda t: "\n".join(reversed(t.splitlines())) + "\n")
        if run(shuffled, out).returncode != 0:
            print("reversed data rejected")
            return 1
        with open(os.path.join(out, "names_table.cpp"), encoding="utf-8") as f:
            if f.read() != first:
                print("the table depends on the file order")
                failures += 1
        for what, file, edit, message in CASES:
            result = run(with_change(tmp, file, edit), out)
            if result.returncode == 0 or message not in result.stderr:
                print(f"{what}: not refused as expected: {result.stderr!r}")
                failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
