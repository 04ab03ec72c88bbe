"""Helpers shared by the generator tests in tools/: running a generator, and
feeding it a copy of a data folder with one file edited."""
import os
import shutil
import subprocess
import sys

TOOLS = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(TOOLS)


def run_tool(script, *args):
    """Runs tools/<script> with `args`, its output captured as text."""
    return subprocess.run([sys.executable, os.path.join(TOOLS, script), *args], capture_output=True, text=True)


def accepted(result):
    """Whether the generator took the repository's own data; says why not."""
    if result.returncode != 0:
        print("repository data rejected:", result.stderr)
        return False
    return True


def changed_copy(source, tmp, file, edit):
    """A fresh copy of the folder `source` in `tmp` whose `file` holds
    edit(its text); answers the copy's path."""
    data = os.path.join(tmp, "data")
    shutil.rmtree(data, ignore_errors=True)
    shutil.copytree(source, data)
    path = os.path.join(data, file)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    with open(path, "w", encoding="utf-8") as f:
        f.write(edit(text))
    return data


def count_refusal_misses(cases, source, tmp, generate):
    """For each case (what, file, edit, message), generate(data) on a copy of
    `source` with that edit must fail naming `message`. Prints each case that
    does not; answers how many."""
    misses = 0
    for what, file, edit, message in cases:
        result = generate(changed_copy(source, tmp, file, edit))
        if result.returncode == 0 or message not in result.stderr:
            print(f"{what}: not refused as expected: {result.stderr!r}")
            misses += 1
    return misses
