"""Helpers shared by the generator tests in tools/: running a generator,
feeding it a copy of a data folder with one file edited, and the run that
every refusal test makes."""
import os
import shutil
import subprocess
import sys
import tempfile

TOOLS = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(TOOLS)


def run_tool(script, *args):
    """Runs tools/<script> with `args`, its output captured as text."""
    return subprocess.run([sys.executable, os.path.join(TOOLS, script), *args], capture_output=True, text=True)


def generator(script, *options):
    """run(data, out) for a generator that reads the folder given by --data
    and writes into the folder given by --out."""
    return lambda data, out: run_tool(script, "--data", data, "--out", out, *options)


def accepted(result):
    """Whether the generator took the repository's own data; says why not."""
    if result.returncode != 0:
        print("repository data rejected:", result.stderr)
        return False
    return True


def refused(result, what, message):
    """Whether the generator failed with a message naming `message`; says
    why not."""
    if result.returncode == 0 or message not in result.stderr:
        print(f"{what}: not refused as expected ({result.returncode}): {result.stderr!r}")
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


def edit_rows(selected, change):
    """An edit of a tab-separated file: change(fields) rewrites, in place,
    the fields of each row whose line selected(line) accepts."""
    def edit(text):
        lines = text.split("\n")
        for i, line in enumerate(lines):
            if selected(line):
                fields = line.split("\t")
                change(fields)
                lines[i] = "\t".join(fields)
        return "\n".join(lines)
    return edit


def keyed(key):
    """Selects the rows whose first field is `key`."""
    return lambda line: line.split("\t", 1)[0] == key


def count_refusal_misses(cases, source, tmp, generate):
    """For each case (what, file, edit, message), generate(data) on a copy of
    `source` with that edit must fail naming `message`. Prints each case that
    does not; answers how many."""
    return sum(not refused(generate(changed_copy(source, tmp, file, edit)), what, message)
               for what, file, edit, message in cases)


def refusal_test(source, run, cases, check=None):
    """The whole run of a generator's test: run(data, out) must accept the
    folder `source`, pass check(tmp, out) when given (which answers how many
    of its checks failed) and refuse every case of `cases` (see
    count_refusal_misses). Answers the exit status."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "out")
        if not accepted(run(source, out)):
            return 1
        failures = check(tmp, out) if check else 0
        misses = count_refusal_misses(cases, source, tmp, lambda data: run(data, out))
    print(f"{len(cases) - misses} passed, {misses} failed")
    return 1 if failures or misses else 0
