#!/usr/bin/env python3
"""Generates the native by-name table from data/names/native_names.tsv.

Input: one row per name, tab-separated; "#" starts a comment, except
"# total <n>" (the number of rows, checked):

  name  min  words  answer  body

  name    the name as the dispatch receives it (exact bytes)
  min     the least word count the row accepts; fewer words stop the program
  words   the kind of each word read, comma-separated, "-" for none:
          p (the whole word: an address or a 64-bit value), b8, b16, b32 (its
          low bits, unsigned), i32 (its low 32 bits, signed), f32 (the float
          in its low 32 bits), f64 (the whole word as a double)
  answer  0 (nothing), p, u8, u16, u32 (zero-extended), i32 (sign-extended),
          f32 (bits in the low half), f64; "-" for a row that never returns
  body    slot (an import slot of the row's shape in ext_dispatch::native:
          the missing-function rule until the link layer binds it), own (a
          body of the dispatch, ext_dispatch::own::<name>(words), answering
          the answer word) or fn=<C++ function> (a built function, its
          parameters read from the words by their own types)

Second input: data/names/reporters.tsv, the unported-function reporters
("# total <n>", checked, and 41 of them):

  name  kinds  answer  by

  kinds   the reporter's arguments, comma-separated, "-" for none: i32, u8,
          u16, u32, u64, f32, address
  answer  - (none), address, i32, f32
  by      who answers the name: N (a row of the native table, checked), G
          (the generated dispatch's own rows), S (the qel layer or the stub
          answers)

Outputs (--out DIR): quorl_link/gen/native_names.hpp and
native_names_<k>.cpp for k < --chunks; the reporters are in chunk 0.
"""
import argparse
import os
import re
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from gen_common import DataError, counted_rows, run, split, write_if_changed, write_lines  # noqa: E402

TOTAL = 241
REPORTERS = 41
KINDS = {"i32": "std::int32_t", "u8": "std::uint8_t", "u16": "std::uint16_t", "u32": "std::uint32_t",
         "u64": "std::uint64_t", "f32": "float", "address": "void*"}
REPORTER_ANSWERS = {"-": "void", "address": "void*", "i32": "std::int32_t", "f32": "float"}
WORDS = {"p": "void*", "b8": "std::uint8_t", "b16": "std::uint16_t", "b32": "std::uint32_t", "i32": "std::int32_t",
         "f32": "float", "f64": "double"}
ANSWERS = {"0": "void", "p": "void*", "u8": "std::uint8_t", "u16": "std::uint16_t", "u32": "std::uint32_t",
           "i32": "std::int32_t", "f32": "float", "f64": "double", "-": "void"}
IDENT = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")
FUNCTION = re.compile(r"^(::)?[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)*$")


class Row:
    def __init__(self, fields, where):
        name, least, words, self.answer, body = fields
        if not IDENT.match(name):
            raise DataError(f"{where}: malformed name {name!r}")
        self.name = name
        if not least.isdigit():
            raise DataError(f"{where}: malformed word count {least!r}")
        self.least = int(least)
        self.words = [] if words == "-" else words.split(",")
        for w in self.words:
            if w not in WORDS:
                raise DataError(f"{where}: unknown word kind {w!r}")
        if self.least != len(self.words):
            raise DataError(f"{where}: min {self.least} but {len(self.words)} word kinds")
        if self.answer not in ANSWERS:
            raise DataError(f"{where}: unknown answer {self.answer!r}")
        self.fn = None
        if body.startswith("fn="):
            self.fn = body[3:]
            if not FUNCTION.match(self.fn):
                raise DataError(f"{where}: malformed function {self.fn!r}")
            self.body = "fn"
        elif body in ("slot", "own"):
            self.body = body
        else:
            raise DataError(f"{where}: unknown body {body!r}")
        if self.answer == "-" and self.body != "own":
            raise DataError(f"{where}: only an own body may never return")

    def sig(self):
        return f"{ANSWERS[self.answer]}({', '.join(WORDS[w] for w in self.words)})"


def read_rows(path):
    rows = [Row(fields, where) for fields, where in counted_rows(path, 5)]
    total = len(rows)
    if total != TOTAL:
        raise DataError(f"{os.path.basename(path)}: the table holds {TOTAL} names, not {total}")
    seen = set()
    for r in rows:
        if r.name in seen:
            raise DataError(f"{r.name}: listed twice")
        seen.add(r.name)
    return rows


class Reporter:
    def __init__(self, fields, where):
        self.name, kinds, self.answer, self.by = fields
        if not IDENT.match(self.name):
            raise DataError(f"{where}: malformed name {self.name!r}")
        self.kinds = [] if kinds == "-" else kinds.split(",")
        for k in self.kinds:
            if k not in KINDS:
                raise DataError(f"{where}: unknown argument kind {k!r}")
        if self.answer not in REPORTER_ANSWERS:
            raise DataError(f"{where}: unknown answer {self.answer!r}")
        if self.by not in ("N", "G", "S"):
            raise DataError(f"{where}: unknown answerer {self.by!r}")

    def params(self):
        return ", ".join(f"{KINDS[k]} a{i}" for i, k in enumerate(self.kinds))

    def decl(self):
        return f"{REPORTER_ANSWERS[self.answer]} {self.name}({self.params()})"


def read_reporters(path, rows):
    reporters = [Reporter(fields, where) for fields, where in counted_rows(path, 4)]
    total = len(reporters)
    if total != REPORTERS:
        raise DataError(f"{os.path.basename(path)}: there are {REPORTERS} reporters, not {total}")
    seen = set()
    native = {r.name for r in rows}
    for r in reporters:
        if r.name in seen:
            raise DataError(f"reporter {r.name}: listed twice")
        seen.add(r.name)
        if r.by == "N" and r.name not in native:
            raise DataError(f"reporter {r.name}: said to be answered by the native table, which lacks it")
    return reporters


def header(rows, reporters):
    out = ["// Generated by tools/gen_native_names.py from data/names/native_names.tsv. Do not edit.",
           "#pragma once", "#include <cstdint>", "",
           '#include "quorl_core/src/link/unbuilt.hpp"',
           '#include "quorl_link_abi/src/game_link.hpp"', "",
           "namespace ext_dispatch {", "",
           f"inline constexpr int native_count = {len(rows)};", "",
           "// The row of a name (-1 when the table does not hold it).",
           "int match_native(const char* name, std::uint64_t length);",
           "// The row's name and least word count.",
           "struct NativeInfo {", "  const char* name;", "  std::uint64_t least;", "};",
           "extern const NativeInfo native_info[native_count];",
           "// Runs a row whose word count was checked; answers the answer word.",
           "std::uint64_t run_native(int row, const std::uint64_t* words);",
           "", "namespace native {"]
    for r in rows:
        if r.body == "slot":
            out.append(f"QUORL_IMPORT_SLOT({r.name}, {r.sig()}, ::quorl::link::Missing{{}});")
            out.append(f"inline const ::quorl::link::Unbuilt {r.name}_unbuilt_{{{r.name}, __FILE__}};")
    out += ["}  // namespace native", "", "namespace own {"]
    for r in rows:
        if r.body == "own":
            out.append(f"std::uint64_t {r.name}(const std::uint64_t* w);")
    out += ["}  // namespace own", "", "// The unported-function reporters.", "namespace reporters {"]
    out += [f"{r.decl()};" for r in reporters]
    out += ["}  // namespace reporters", "", "}  // namespace ext_dispatch"]
    return out


def answer(r, call):
    if r.answer in ("0", "-"):
        return f"{call};\n    return 0;"
    return f"return ::ext_dispatch::answer_word<{ANSWERS[r.answer]}>({call});"


def case(i, r):
    if r.body == "own":
        body = f"return own::{r.name}(w);"
    elif r.body == "fn" and r.answer in ("0", "-"):
        body = answer(r, f"::ext_dispatch::call_with_words({r.fn}, w)")
    elif r.body == "fn":
        body = f"return ::ext_dispatch::answer_call<{ANSWERS[r.answer]}>({r.fn}, w);"
    else:
        args = ", ".join(f"::ext_dispatch::word_as<{WORDS[k]}>(w[{n}])" for n, k in enumerate(r.words))
        body = answer(r, f"native::{r.name}({args})")
    return f"  case {i}: {{  // {r.name}\n    {body}\n  }}"


def matcher(rows):
    by_length = {}
    for i, r in enumerate(rows):
        by_length.setdefault(len(r.name), []).append((i, r.name))
    out = ["int match_native(const char* name, std::uint64_t length) {", "  switch (length) {"]
    for length in sorted(by_length):
        out.append(f"    case {length}:")
        for i, name in by_length[length]:
            out.append(f'      if (std::memcmp(name, "{name}", {length}) == 0) return {i};')
        out.append("      return -1;")
    out += ["    default: return -1;", "  }", "}"]
    return out


def reporter_bodies(reporters):
    out = ["namespace reporters {", ""]
    for r in reporters:
        args = "".join(f", a{i}" for i in range(len(r.kinds)))
        types = ", ".join([REPORTER_ANSWERS[r.answer]] + [KINDS[k] for k in r.kinds])
        out.append(f"{r.decl()} {{ return report<{types}>(\"{r.name}\"{args}); }}")
    out += ["", "}  // namespace reporters", ""]
    return out


def sources(rows, chunks, reporters):
    files = []
    parts = split(list(enumerate(rows)), chunks)
    for k in range(chunks):
        out = ["// Generated by tools/gen_native_names.py from data/names/native_names.tsv. Do not edit.",
               "#include <cstring>", "",
               '#include "quorl_link/gen/native_names.hpp"',
               '#include "quorl_link/src/ext_dispatch_bodies.hpp"', "",
               "namespace ext_dispatch {", ""]
        if k == 0:
            out += reporter_bodies(reporters)
            out += matcher(rows) + [""]
            out.append("const NativeInfo native_info[native_count] = {")
            out += [f'    {{"{r.name}", {r.least}}},' for r in rows]
            out += ["};", ""]
        out.append(f"std::uint64_t run_native_{k}(int row, const std::uint64_t* w) {{")
        out.append("  switch (row) {")
        out += [case(i, r) for i, r in parts[k]]
        out += ["  default: return 0;", "  }", "}", ""]
        if k == 0:
            out.append("std::uint64_t run_native(int row, const std::uint64_t* w) {")
            for j in range(1, chunks):
                out.append(f"  std::uint64_t run_native_{j}(int, const std::uint64_t*);")
            for j in range(chunks):
                first = parts[j][0][0] if parts[j] else len(rows)
                last = parts[j][-1][0] if parts[j] else -1
                out.append(f"  if (row >= {first} && row <= {last}) return run_native_{j}(row, w);")
            out += ["  return 0;", "}", ""]
        out.append("}  // namespace ext_dispatch")
        files.append("\n".join(out) + "\n")
    return files


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("--data", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--chunks", type=int, default=2)
    args = parser.parse_args(argv)

    def generate():
        rows = read_rows(os.path.join(args.data, "native_names.tsv"))
        reporters = read_reporters(os.path.join(args.data, "reporters.tsv"), rows)
        os.makedirs(os.path.join(args.out, "quorl_link", "gen"), exist_ok=True)
        write_lines(os.path.join(args.out, "quorl_link", "gen", "native_names.hpp"), header(rows, reporters))
        for k, text in enumerate(sources(rows, args.chunks, reporters)):
            write_if_changed(os.path.join(args.out, f"native_names_{k}.cpp"), text)

    return run("gen_native_names", generate)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
