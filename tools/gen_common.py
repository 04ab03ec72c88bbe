"""Helpers shared by the code generators in tools/: reading data files with
their line numbers, refusing bad data with one line on standard error, and
writing outputs only when their text changes."""
import os
import sys


class DataError(Exception):
    """A data file the generator refuses; the message says where and why."""


def data_lines(path):
    """(line number, line) of each non-blank line of a UTF-8 file, without its newline."""
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if line.strip():
                yield number, line


def write_if_changed(path, text):
    """Leaves a file that already holds `text` untouched, so that the build
    does not recompile it; a new text replaces the file whole."""
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def write_lines(path, lines):
    write_if_changed(path, "\n".join(lines) + "\n")


def split(items, chunks):
    """`items` in `chunks` consecutive parts of at most the same length; the
    last parts may be empty (each still becomes a file the build expects)."""
    per = max(1, -(-len(items) // chunks))
    return [items[k * per:(k + 1) * per] for k in range(chunks)]


def run(tool, generate):
    """Runs `generate`; refused data or a failed read or write is reported
    as "<tool>: <message>" and gives exit status 1."""
    try:
        generate()
    except (DataError, OSError) as e:
        print(f"{tool}: {e}", file=sys.stderr)
        return 1
    return 0
