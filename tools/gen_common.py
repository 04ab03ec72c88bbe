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


def counted_rows(path, width):
    """The tab-separated rows of a data file whose "# total <n>" line gives
    their number (checked), as (fields, "file:line") pairs; every row has
    `width` fields. Other comment lines are skipped."""
    name = os.path.basename(path)
    rows, total = [], None
    for number, line in data_lines(path):
        where = f"{name}:{number}"
        if line.startswith("#"):
            words = line[1:].split()
            if words[:1] == ["total"]:
                if len(words) != 2 or not words[1].isdigit():
                    raise DataError(f"{where}: malformed total")
                total = int(words[1])
            continue
        fields = line.split("\t")
        if len(fields) != width:
            raise DataError(f"{where}: expected {width} fields, found {len(fields)}")
        rows.append((fields, where))
    if total is None:
        raise DataError(f"{name}: no '# total' line")
    if total != len(rows):
        raise DataError(f"{name}: total says {total}, found {len(rows)}")
    return rows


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
