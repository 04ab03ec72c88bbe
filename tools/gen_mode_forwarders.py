#!/usr/bin/env python3
"""Generates the mode layer's by-name forwarders, hookable functions, unit hook
members and hookable mode and scene entries from data/modes/forwarders.tsv.

Input: one entry per line, tab-separated; "#" starts a comment, except
"# total <n>" (the number of entries, checked):

  pattern  namespace  symbol  name  result  args  options

  pattern    R   resolver, then fallback, else stop
             R1  own override slot, then fallback, else stop (words on the stack)
             R1L the same with the words in a heap list
             O   oracle, then fallback, else stop
             FL  mode-layer by-name hook, then fallback, else logged once
                 and 0 while both unported-call switches are on, else stop
             FS  mode-layer by-name hook, own override slot, then fallback,
                 else stop
             N   unit entry: own override slot, else the native
             NC  callback entry: the same inside a guard (an escaping
                 failure ends the process)
             NG  callback entry without a slot: the native inside a guard
             FA  assertion (const char*, std::uint32_t, const char*; void):
                 own override slot (with "own"), then fallback by the name
                 "__assert", never returning; without "own" the primary
                 resolver first
             OL  oracle, else the native (procedures)
             A   audio: [own slot], [own name offered], [oracle], audio hook,
                 stub note, native
             S   mode-layer by-name hook, else the native
             S2  mode-layer by-name hook, own override slot, else the native
             U   unit hook with typed cells, else the native
             U1  the same passing only the first argument to the hook
             E   mode or scene entry (result std::uint64_t), else the native
  namespace  C++ namespace of the entry (the unit)
  symbol     C++ name of the entry (a copy's symbol may differ from the name)
  name       the name passed by name
  result     C++ result type (void for none)
  args       comma-separated C++ argument types, "-" for none
  options    ";"-separated: own (own override slot), oracle (audio: offer
             first), hook=<cell> (U, U1, E: a cell of ext_hook.hpp),
             native=<name> (default: the name), native_result=<type> (S, S2:
             the native's result when it differs), native_none (E: the
             native does nothing and answers 0), body=<C++ function> (the
             native's body, declared in ext_hook_bodies.hpp),
             fixed=<type>:<value>,... (A: arguments the entry adds after its
             own; its own override slot then bears its symbol), offer_self
             (A: the entry's own symbol is offered to the oracle first,
             without arguments); "-" for none

Natives are import slots in <namespace>::native, without a body unless
body= names one: a call follows the missing-function rule until the link
layer binds a body.

Outputs (--out DIR): quorl_modes/gen/mode_forwarders.hpp and
mode_forwarders_<k>.cpp for k < --chunks.
"""
import argparse
import os
import re
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from gen_common import DataError, counted_rows, write_if_changed  # noqa: E402

PATTERNS = {"R", "R1", "R1L", "O", "OL", "FL", "FS", "FA", "N", "NC", "NG", "A", "S", "S2", "U", "U1", "E"}
HOOKS = {"entry_hook", "versus_hook", "gmresult_hook", "mode_state_hook_a", "mode_state_hook_b"}
IDENT = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")
NAMESPACE = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)*$")
TYPE = re.compile(r"^[A-Za-z_:][A-Za-z0-9_: ]*\**$")
LITERAL = re.compile(r"^-?(0x[0-9A-Fa-f]+|[0-9]+)$")


class Entry:
    def __init__(self, fields, where):
        self.where = where
        (self.pattern, self.ns, self.symbol, self.name, self.result, args, options) = fields
        if self.pattern not in PATTERNS:
            raise DataError(f"{where}: unknown pattern {self.pattern!r}")
        for what, value in (("symbol", self.symbol), ("name", self.name)):
            if not IDENT.match(value):
                raise DataError(f"{where}: malformed {what} {value!r}")
        if not NAMESPACE.match(self.ns):
            raise DataError(f"{where}: malformed namespace {self.ns!r}")
        self.args = [] if args == "-" else [a.strip() for a in args.split(",")]
        for t in [self.result] + self.args:
            if not TYPE.match(t):
                raise DataError(f"{where}: malformed type {t!r}")
        self.options = {}
        if options != "-":
            for opt in options.split(";"):
                key, _, value = opt.partition("=")
                self.options[key] = value
        known = {"own", "oracle", "hook", "native", "native_result", "native_none", "body", "fixed", "offer_self"}
        for key in self.options:
            if key not in known:
                raise DataError(f"{where}: unknown option {key!r}")
        self.own = "own" in self.options or self.pattern in ("R1", "R1L", "S2", "FS", "N", "NC")
        if self.pattern in ("R1", "R1L", "S2", "FS", "N", "NC") and "own" in self.options:
            raise DataError(f"{where}: pattern {self.pattern} always has its own slot")
        self.hook = self.options.get("hook")
        if self.pattern in ("U", "U1", "E"):
            if self.hook not in HOOKS:
                raise DataError(f"{where}: pattern {self.pattern} needs hook=<one of {sorted(HOOKS)}>")
        elif self.hook is not None:
            raise DataError(f"{where}: hook= only for U, U1, E")
        if self.pattern == "E" and self.result != "std::uint64_t":
            raise DataError(f"{where}: an entry answers std::uint64_t")
        if self.pattern == "U1" and not self.args:
            raise DataError(f"{where}: U1 needs a first argument")
        if self.pattern == "FA" and (self.args != ["const char*", "std::uint32_t", "const char*"]
                                     or self.result != "void" or self.name != "__assert"):
            raise DataError(f"{where}: FA forwards __assert(const char*, std::uint32_t, const char*)")
        if self.pattern == "OL" and self.result != "void":
            raise DataError(f"{where}: OL entries are procedures")
        self.native = self.options.get("native", self.name)
        self.native_result = self.options.get("native_result", self.result)
        self.native_none = "native_none" in self.options
        self.has_native = self.pattern in ("OL", "A", "S", "S2", "U", "U1", "E", "N", "NC", "NG")
        if self.pattern == "NG" and "own" in self.options:
            raise DataError(f"{where}: NG entries have no slot")
        self.body = self.options.get("body")
        if self.body is not None:
            if not self.has_native or not NAMESPACE.match(self.body):
                raise DataError(f"{where}: body= names a C++ function, for entries with a native")
            if self.native_none:
                raise DataError(f"{where}: body= and native_none exclude each other")
        self.fixed = []
        if "fixed" in self.options:
            if self.pattern != "A":
                raise DataError(f"{where}: fixed= only for A")
            for item in self.options["fixed"].split(","):
                t, _, value = item.strip().rpartition(":")
                if not TYPE.match(t) or not LITERAL.match(value):
                    raise DataError(f"{where}: malformed fixed argument {item!r}")
                self.fixed.append((t, value))
        self.offer_self = "offer_self" in self.options
        if self.offer_self and (self.pattern != "A" or self.result != "void"):
            raise DataError(f"{where}: offer_self only for A procedures")
        # The own override slot overrides what callers call: the entry itself
        # when it adds arguments, else the function it stands for.
        self.slot_name = self.symbol if self.fixed else self.name

    def call_types(self):
        return self.args + [t for t, _ in self.fixed]

    def native_sig(self):
        return f"{self.native_result}({', '.join(self.call_types())})"

    def sig(self):
        return f"{self.result}({', '.join(self.args)})"


def read_entries(path):
    entries = [Entry(fields, where) for fields, where in counted_rows(path, 7)]
    seen = {}
    for e in entries:
        key = (e.ns, e.symbol)
        if key in seen:
            raise DataError(f"{e.where}: {e.ns}::{e.symbol} already defined at {seen[key]}")
        seen[key] = e.where
    natives = {}
    for e in entries:
        if not e.has_native:
            continue
        key = (e.ns, e.native)
        shape = (e.native_sig(), e.native_none, e.body)
        if key in natives and natives[key][0] != shape:
            raise DataError(f"{e.where}: native {e.native} differs from its use at {natives[key][1]}")
        natives.setdefault(key, (shape, e.where))
    return entries


def params(e):
    return ", ".join(f"{t} a{i}" for i, t in enumerate(e.args))


def arg_names(e):
    return "".join(f", a{i}" for i in range(len(e.args)))


def targs(e):
    return ", ".join([e.result] + e.args)


def header(entries):
    out = ["// Generated by tools/gen_mode_forwarders.py from data/modes/forwarders.tsv. Do not edit.",
           "#pragma once", "#include <cstdint>", "",
           '#include "quorl_modes/src/tu/ext_hook.hpp"',
           '#include "quorl_modes/src/tu/ext_hook_bodies.hpp"',
           '#include "quorl_modes/src/tu/gm_1A3F.hpp"',
           '#include "quorl_runtime/src/tu/gobj.hpp"', ""]
    namespaces = []
    for e in entries:
        if e.ns not in namespaces:
            namespaces.append(e.ns)
    for ns in namespaces:
        mine = [e for e in entries if e.ns == ns]
        out.append(f"namespace {ns} {{")
        natives = {}
        for e in mine:
            if e.has_native:
                natives.setdefault(e.native, e)
        if natives:
            out.append("namespace native {")
            for name, e in natives.items():
                sig = e.native_sig()
                if e.native_none:
                    lam = f"+[]({', '.join(e.args)}) -> {e.native_result} {{ return 0; }}"
                    out.append(f"QUORL_IMPORT_SLOT({name}, {sig}, nullptr, {lam});")
                elif e.body is not None:
                    out.append(f"QUORL_IMPORT_SLOT({name}, {sig}, nullptr, &::{e.body});")
                else:
                    out.append(f"QUORL_IMPORT_SLOT({name}, {sig}, ::quorl::link::Missing{{}});")
                    out.append(f"inline const ::quorl::link::Unbuilt {name}_unbuilt_{{{name}, __FILE__}};")
            out.append("}  // namespace native")
        for e in mine:
            out.append(f"{e.result} {e.symbol}({params(e)});")
            if e.own:
                out.append(f'inline constinit ::quorl::link::OverrideSlot<{e.sig()}> {e.symbol}_override'
                           f'{{"{e.slot_name}"}};')
        out.append(f"}}  // namespace {ns}")
        out.append("")
    return "\n".join(out)


def audio_call(e):
    """The audio pattern's steps after the entry's own: the call's arguments
    are the entry's and then its fixed ones."""
    values = [f"a{i}" for i in range(len(e.args))] + [f"static_cast<{t}>({v})" for t, v in e.fixed]
    listed = ", ".join(values)
    oracle = "true" if "oracle" in e.options else "false"
    types = ", ".join([e.result] + e.call_types())
    return (f"::ext_hook::forward_audio<{types}>(::ext_hook::AudioOptions{{{oracle}}}, \"{e.name}\", "
            f"[&] {{ return native::{e.native}({listed}); }}{''.join(', ' + v for v in values)})")


def body(e):
    n = f'"{e.name}"'
    a = arg_names(e)
    own = f"&{e.symbol}_override" if e.own else "nullptr"
    p = e.pattern
    if p == "A":
        steps = []
        if e.own:
            steps.append(f"if (auto f = {e.symbol}_override.fn) return f({a[2:]});")
        if e.offer_self:
            steps.append(f'if (::ext_hook::offer<void>("{e.symbol}")) return;')
        steps.append(f"return {audio_call(e)};")
        return f"{e.result} {e.ns}::{e.symbol}({params(e)}) {{\n  " + "\n  ".join(steps) + "\n}"
    if p == "R":
        call = f"::ext_hook::forward_resolver<{targs(e)}>({n}{a})"
    elif p in ("R1", "R1L"):
        listed = "true" if p == "R1L" else "false"
        call = f"::ext_hook::forward_own_slot<{listed}, {targs(e)}>({e.symbol}_override, {n}{a})"
    elif p == "O":
        call = f"::ext_hook::forward_oracle<{targs(e)}>({n}{a})"
    elif p == "FL":
        call = f"::ext_hook::forward_lenient<{targs(e)}>({n}{a})"
    elif p == "FS":
        call = f"::ext_hook::forward_hook_first<{targs(e)}>({e.symbol}_override, {n}{a})"
    elif p == "FA":
        if e.own:
            call = f"::ext_hook::forward_assert(&{e.symbol}_override{a})"
        else:
            call = f"::ext_hook::forward_assert_primary({a[2:]})"
    elif p in ("N", "NC", "NG"):
        own_slot = f"{e.symbol}_override" if p != "NG" else "::ext_hook::no_slot<" + e.sig() + ">"
        call = f"::ext_hook::own_or_native<{targs(e)}>({own_slot}, native::{e.native}{a})"
        if p != "N":
            call = f"::ext_hook::guarded([&] {{ return {call}; }})"
    elif p == "OL":
        call = f"::ext_hook::forward_oracle_or_native(native::{e.native}, {n}{a})"
    elif p in ("S", "S2"):
        call = f"::ext_hook::hookable<{targs(e)}>({n}, {own}, native::{e.native}{a})"
    elif p == "U":
        call = f"::ext_hook::unit_hooked<{targs(e)}>(::ext_hook::{e.hook}, {n}, native::{e.native}{a})"
    elif p == "U1":
        call = f"::ext_hook::unit_hooked_first<{targs(e)}>(::ext_hook::{e.hook}, {n}, native::{e.native}{a})"
    else:
        inner = ", ".join(e.args)
        call = f"::ext_hook::entry_hooked<{inner}>(::ext_hook::{e.hook}, {n}, native::{e.native}{a})"
    return f"{e.result} {e.ns}::{e.symbol}({params(e)}) {{ return {call}; }}"


def sources(entries, chunks):
    files = []
    for k in range(chunks):
        out = ["// Generated by tools/gen_mode_forwarders.py from data/modes/forwarders.tsv. Do not edit.",
               '#include "quorl_modes/gen/mode_forwarders.hpp"', ""]
        for i, e in enumerate(entries):
            if i % chunks == k:
                out.append(body(e))
        files.append("\n".join(out) + "\n")
    return files


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("--data", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--chunks", type=int, default=2)
    args = parser.parse_args(argv)
    try:
        entries = read_entries(os.path.join(args.data, "forwarders.tsv"))
    except DataError as err:
        print(f"gen_mode_forwarders: {err}", file=sys.stderr)
        return 1
    os.makedirs(os.path.join(args.out, "quorl_modes", "gen"), exist_ok=True)
    write_if_changed(os.path.join(args.out, "quorl_modes", "gen", "mode_forwarders.hpp"), header(entries) + "\n")
    for k, text in enumerate(sources(entries, args.chunks)):
        write_if_changed(os.path.join(args.out, f"mode_forwarders_{k}.cpp"), text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
