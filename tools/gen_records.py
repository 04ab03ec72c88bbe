#!/usr/bin/env python3
"""Generates the native record types and their decoders from the record
layout files (data/records/*.tsv).

Layout file format (tab-separated; '#' starts a comment line; blank lines
are ignored):

  family  <name>  [<record count>]
      First row. The count, when given, is the number of records the family
      must define; a mismatch fails the build.
  record  <Name>  <console size>  <alignment>  [zeroed]  [fields=<n>]
      Starts a record; its field rows follow, in console order. With
      zeroed the decoder clears the whole native record before it reads a
      field (records that callers decode into storage of their own); with
      fields=<n> the record must have exactly n native fields.
  union   <Name>  <console size>  <alignment>  [by=<field>]
      Starts a union record: every member row is at offset 0, none is larger
      than the union and the largest fills it. The first member is decoded,
      the rest of the native union stays zero.
      With by=<field> the union is a set of layouts that share a common
      part: every member is 'inline T [when=V[,V...]]', each T begins with
      the fields of the member without when= (the default, exactly one),
      and <field> is an integer field of that common part. The decoder zeroes
      the whole union, reads <field> and decodes the member whose when=
      lists its value, else the default; tails of other lengths stay zero.
      With reads=<member>,<member>... the decoder reads those members in that
      order instead of the first (a raw view, then the words laid over it).
  declare <Name>  <console size>
      A record whose fields a later family fills in: an empty native type
      with its getter.
  <offset> <field> <size> <console type> <decoded as>
      One field. Offsets and sizes are console bytes (decimal or 0x...).
      The field name '-' marks padding that has no native field. Every byte
      of the record must be covered exactly once, in order.

Decoded as (space-separated words):
  u8 i8 u16 i16 u32 i32 u64 i64 f32 usize  scalar of that width (usize: 4)
  u8[N] f32[N] ...                        inline array of scalars
  inline T | inline T[N]                  nested record(s), decoded in place
  ref T                                   pointer to the one native T
  cell T                                  pointer to a one-entry pointer cell:
                                          the first word of a table of T
                                          pointers, resolved by the pointer rule
  textcell                                pointer to a one-entry cell whose word
                                          is a text pointer (byte-pointer rule)
  bytes                                   byte pointer (in place or a text copy)
  inplace                                 untyped pointer (in place or null);
                                          a field of 4*N bytes holds N of them
  fnword                                  named function pointer: word checked, null
  fnsig                                   function pointer by signature: not read, null
  pad                                     not read (field name '-')
  unread                                  pointer not read: null
  ref T  (field of 4*N bytes, N > 1)      N pointers, each by the pointer rule
  script T                                command pointer: in place when the
                                          decoder has a base, else ref T
  number E                                pointer to one number: E is
                                          f32 u16 u32 i16 i32
  fixed E                                 pointer to a fixed array: u8[2],
                                          f32[4] or f32[4][3]
  table E count=F[/min=M] | const=N       pointer table of E arrays (E: u16,
                                          i32), its length from the span
  rowtable T count=F                      rows of four pointer slots, each
                                          marked slot an array of T
  array E count=F[*A][+B][/min=M] | const=N | implied
                                          array by pointer; E is a scalar, a
                                          record, *T (references), *u8 (texts)
                                          or f32[4]-style rows; the count of
                                          field F is clamped to at least M
                                          (default 0) before A and B apply; a
                                          count field stored after the array
                                          is read first
  terminated T <value>                    list up to the element whose first
                                          word is <value>
  records T | arrays T | runs T           pointer lists of single records, of
                                          guessed arrays, of relocated runs
  union <field> m=<kind>[@<mask>=<value>] ...
                                          one native slot; the first member
                                          whose (field & mask) == value holds,
                                          a member without @ is the default.
  union reloc m=<kind>@reloc m=<kind> ... the member marked @reloc when the
                                          word is relocated, else the default.
                                          Member kinds: ref:T, runs:T, word,
                                          f32 (the word's bits as a float),
                                          byte (the first byte, rest zero),
                                          view:T (a T pointer to the same
                                          word, never decoded: no condition)
  anon U                                  an anonymous union U (a union row):
                                          its members are fields of the record
                                          itself; the first one is decoded
  bits <name>:<width> ...                 a byte of bit-fields, copied whole;
                                          the first name holds the top bits,
                                          as the console allocates them. The
                                          byte keeps the field's name and each
                                          bit-field is named natively too.

Field names that are C++ keywords get a trailing '_' natively.

Usage: gen_records.py --out DIR [--chunk-rows N] FILE.tsv...
       gen_records.py --list-outputs [--chunk-rows N] FILE.tsv...
Each layout file is one family. Writes, under DIR (a file only when its
text changes, so that the build recompiles only the users of what did):
  quorl_types/gen/records_<family>.hpp  the family's types and getters; it
      includes the headers of the families whose records it holds in place
      (they may not include each other) and declares the records it only
      points to
  quorl_types/gen/record_info.hpp       what the family headers share
  quorl_types/gen/records.hpp           every family, for tools that walk all
  records_<family>_<k>.cpp              the family's decoders, in parts of
      about N field rows (default 300) in file order
  record_index.cpp                      the field rows of every record by name
--list-outputs prints those names, one a line, and writes nothing.
"""
import argparse
import os
import re
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from gen_common import DataError, data_lines, run, write_if_changed  # noqa: E402

SCALARS = {
    'u8': ('std::uint8_t', 1), 'i8': ('std::int8_t', 1), 'u16': ('std::uint16_t', 2),
    'i16': ('std::int16_t', 2), 'u32': ('std::uint32_t', 4), 'i32': ('std::int32_t', 4),
    'u64': ('std::uint64_t', 8), 'i64': ('std::int64_t', 8), 'f32': ('float', 4), 'usize': ('std::uintptr_t', 4),
}
READERS = {1: 'read_u8', 2: 'read_u16', 4: 'read_u32', 8: 'read_u64'}
NAMESPACE = 'quorl_types::gen'
# Field rows of decoders per generated source file: small enough to spread
# over the build's cores, large enough that each file's fixed cost is small.
CHUNK_ROWS = 300
CPP_KEYWORDS = frozenset('''alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t
char16_t char32_t class compl concept const consteval constexpr constinit const_cast continue co_await co_return
co_yield decltype default delete do double dynamic_cast else enum explicit export extern false float for friend goto
if inline int long mutable namespace new noexcept not not_eq nullptr operator or or_eq private protected public
register reinterpret_cast requires return short signed sizeof static static_assert static_cast struct switch template
this thread_local throw true try typedef typeid typename union unsigned using virtual void volatile wchar_t while xor
xor_eq'''.split())
NUMBERS = {'f32': 'float', 'u16': 'std::uint16_t', 'u32': 'std::uint32_t', 'i16': 'std::int16_t', 'i32': 'std::int32_t'}
FIXED = {'u8[2]': 'std::array<std::uint8_t, 2>', 'f32[4]': 'std::array<float, 4>',
         'f32[4][3]': 'std::array<std::array<float, 4>, 3>'}
TABLES = {'u16': 'std::uint16_t', 'i32': 'std::int32_t'}


def cname(name):
    """The native spelling of a console field name."""
    return name + '_' if name in CPP_KEYWORDS else name


class LayoutError(DataError):
    pass


class Field:
    def __init__(self, where, offset, name, size, ctype, words):
        self.where, self.offset, self.name, self.size, self.ctype = where, offset, name, size, ctype
        self.kind = words[0]
        self.args = words[1:]
        self.decoded_as = ' '.join(words)


class Rec:
    def __init__(self, where, family, name, size, align, declared=False):
        self.where, self.family, self.name, self.size, self.align = where, family, name, size, align
        self.declared = declared
        self.zeroed = False
        self.field_count = None
        self.is_union = False
        self.selector = None
        self.reads = []
        self.fields = []


def num(text, where):
    try:
        return int(text, 0)
    except ValueError:
        raise LayoutError(f'{where}: not a number: {text!r}')


def record_options(rec, options, where):
    """The optional columns of a record row: zeroed, fields=<n>, each once."""
    for option in options:
        m = re.fullmatch(r'fields=(\d+)', option)
        if option == 'zeroed' and not rec.zeroed:
            rec.zeroed = True
        elif m and rec.field_count is None:
            rec.field_count = int(m.group(1))
        else:
            raise LayoutError(f'{where}: record rows have 4 columns, then zeroed and fields=<n>, not {option!r}')


def parse_file(path):
    family, expected, records = None, None, []
    cur = None
    for lineno, line in data_lines(path):
        where = f'{path}:{lineno}'
        if line.lstrip().startswith('#'):
            continue
        cols = line.split('\t')
        if cols[0] == 'family':
            if family is not None:
                raise LayoutError(f'{where}: second family row')
            family = cols[1]
            expected = num(cols[2], where) if len(cols) > 2 and cols[2] else None
            continue
        if family is None:
            raise LayoutError(f'{where}: the first row must be the family row')
        if cols[0] in ('record', 'union'):
            if len(cols) < 4 or cols[0] == 'union' and len(cols) > 5:
                raise LayoutError(f'{where}: {cols[0]} rows have 4 columns (a union may add by=<field>, '
                                  f'a record zeroed and fields=<n>)')
            cur = Rec(where, family, cols[1], num(cols[2], where), num(cols[3], where))
            cur.is_union = cols[0] == 'union'
            if cur.is_union and len(cols) == 5:
                m = re.fullmatch(r'by=(\w+)', cols[4])
                r = re.fullmatch(r'reads=(\w+(?:,\w+)+)', cols[4])
                if not m and not r:
                    raise LayoutError(f'{where}: the fifth column of a union row is by=<field> or '
                                      f'reads=<member>,<member>..., not {cols[4]!r}')
                if m:
                    cur.selector = m.group(1)
                else:
                    cur.reads = r.group(1).split(',')
            elif not cur.is_union:
                record_options(cur, cols[4:], where)
            records.append(cur)
        elif cols[0] == 'declare':
            records.append(Rec(where, family, cols[1], num(cols[2], where), 4, declared=True))
            cur = None
        else:
            if cur is None:
                raise LayoutError(f'{where}: field row outside a record')
            if len(cols) != 5:
                raise LayoutError(f'{where}: field rows have 5 columns, found {len(cols)}')
            words = cols[4].split()
            if not words:
                raise LayoutError(f'{where}: empty decoded-as column')
            cur.fields.append(Field(where, num(cols[0], where), cols[1], num(cols[2], where), cols[3], words))
    if family is None:
        raise LayoutError(f'{path}: no family row')
    defined = [r for r in records if not r.declared]
    if expected is not None and len(defined) != expected:
        raise LayoutError(f'{path}: family {family} defines {len(defined)} records, expected {expected}')
    return family, records


def elem_info(text, recs, where):
    """(native type, console stride) of an array element spelled `text`."""
    m = re.fullmatch(r'(\w+)\[(\d+)\]', text)
    if m and m.group(1) in SCALARS:
        t, w = SCALARS[m.group(1)]
        return f'std::array<{t}, {m.group(2)}>', w * int(m.group(2))
    if text in SCALARS and text != 'usize':
        return SCALARS[text]
    if text == '*u8':
        return 'std::uint8_t*', 4
    if text.startswith('*'):
        need_record(text[1:], recs, where)
        return f'{text[1:]}*', 4
    need_record(text, recs, where)
    return text, recs[text].size


def need_record(name, recs, where):
    if name not in recs:
        raise LayoutError(f'{where}: unknown type {name!r}')


def field_native(rec, f, recs):
    """Checks one field; returns (native declaration type, array suffix)."""
    w = f.where
    k, a = f.kind, f.args

    def size_is(n):
        if f.size != n:
            raise LayoutError(f'{w}: {rec.name}.{f.name} is {f.size} bytes, but {f.decoded_as} takes {n}')

    m = re.fullmatch(r'(\w+)\[(\d+)\]', k)
    if k in SCALARS:
        size_is(SCALARS[k][1])
        return SCALARS[k][0], ''
    if m and m.group(1) in SCALARS:
        size_is(SCALARS[m.group(1)][1] * int(m.group(2)))
        return SCALARS[m.group(1)][0], f'[{m.group(2)}]'
    if k == 'pad':
        if f.name != '-':
            raise LayoutError(f'{w}: padding must be named -')
        return None, ''
    if f.name == '-':
        raise LayoutError(f'{w}: only padding may be named -')
    if k == 'inline':
        m = re.fullmatch(r'(\w+)(?:\[(\d+)\])?', a[0] if a else '')
        if not m:
            raise LayoutError(f'{w}: inline needs a type')
        need_record(m.group(1), recs, w)
        extra = a[1:]
        if extra and not (rec.selector and len(extra) == 1 and re.fullmatch(r'when=\d+(,\d+)*', extra[0])):
            raise LayoutError(f'{w}: inline takes one type; only members of a by= union add when=V[,V...]')
        n = int(m.group(2) or 1)
        size_is(recs[m.group(1)].size * n)
        return m.group(1), f'[{n}]' if m.group(2) else ''
    if k == 'bits':
        size_is(1)
        return 'std::uint8_t', ''
    if k == 'anon':
        if len(a) != 1:
            raise LayoutError(f'{w}: anon needs one union type')
        need_record(a[0], recs, w)
        u = recs[a[0]]
        if not u.is_union or u.selector or rec.is_union:
            raise LayoutError(f'{w}: anon takes a union without by= and stands in a record, not in {rec.name}')
        size_is(u.size)
        return None, ''
    if k == 'inplace' and f.size > 4:
        if f.size % 4 or a:
            raise LayoutError(f'{w}: {rec.name}.{f.name} is {f.size} bytes, not a whole number of pointers')
        return 'void*', f'[{f.size // 4}]'
    if k == 'ref':
        need_record(a[0], recs, w)
        if f.size % 4 or f.size == 0:
            raise LayoutError(f'{w}: {rec.name}.{f.name} is {f.size} bytes, not a whole number of pointers')
        return f'{a[0]}*', f'[{f.size // 4}]' if f.size > 4 else ''
    size_is(4)
    if k == 'unread':
        return 'void*', ''
    if k == 'script':
        need_record(a[0], recs, w)
        return f'{a[0]}*', ''
    if k == 'textcell':
        if a:
            raise LayoutError(f'{w}: textcell takes no type')
        return 'std::uint8_t**', ''
    if k == 'cell':
        if len(a) != 1:
            raise LayoutError(f'{w}: cell needs one record type')
        need_record(a[0], recs, w)
        return f'{a[0]}**', ''
    if k == 'number':
        if len(a) != 1 or a[0] not in NUMBERS:
            raise LayoutError(f'{w}: number needs one of {" ".join(NUMBERS)}')
        return f'{NUMBERS[a[0]]}*', ''
    if k == 'fixed':
        if len(a) != 1 or a[0] not in FIXED:
            raise LayoutError(f'{w}: fixed needs one of {" ".join(FIXED)}')
        return f'{FIXED[a[0]]}*', ''
    if k == 'table':
        if len(a) != 2 or a[0] not in TABLES or not re.fullmatch(r'count=\w+(/min=-?\d+)?|const=\d+', a[1]):
            raise LayoutError(f'{w}: table needs u16 or i32 and count=F[/min=M] or const=N')
        check_count_field(rec, a[1], w)
        return f'{TABLES[a[0]]}**', ''
    if k == 'rowtable':
        need_record(a[0] if a else '', recs, w)
        if len(a) != 2 or not re.fullmatch(r'count=\w+', a[1]):
            raise LayoutError(f'{w}: rowtable needs count=F')
        check_count_field(rec, a[1], w)
        return f'std::array<{a[0]}*, 4>*', ''
    if k == 'bytes':
        return 'std::uint8_t*', ''
    if k in ('inplace', 'fnword', 'fnsig'):
        return 'void*', ''
    if k == 'array':
        t, _ = elem_info(a[0], recs, w)
        if len(a) != 2 or not re.fullmatch(r'count=\w+(\*\d+)?(\+\d+)?(/min=-?\d+)?|const=\d+|implied', a[1]):
            raise LayoutError(f'{w}: array needs count=..., const=N or implied')
        check_count_field(rec, a[1], w)
        return f'{t}*', ''
    if k == 'terminated':
        need_record(a[0], recs, w)
        num(a[1], w)
        return f'{a[0]}*', ''
    if k in ('records', 'arrays', 'runs'):
        need_record(a[0], recs, w)
        return f'{a[0]}**', ''
    if k == 'union':
        by_reloc = bool(a) and a[0] == 'reloc'
        if not a or not by_reloc and a[0] not in [g.name for g in rec.fields]:
            raise LayoutError(f'{w}: union selector must be reloc or an earlier field of {rec.name}')
        cond = r'@reloc' if by_reloc else r'@0x[0-9a-fA-F]+=0x[0-9a-fA-F]+'
        for member in a[1:]:
            mm = re.fullmatch(rf'(\w+)=(ref:\w+|runs:\w+|view:\w+|word|f32|byte)({cond})?', member)
            if not mm or mm.group(2).startswith('view:') and mm.group(3):
                raise LayoutError(f'{w}: bad union member {member!r}')
            if ':' in mm.group(2):
                need_record(mm.group(2).split(':')[1], recs, w)
        return f.ctype.replace('union ', ''), ''
    raise LayoutError(f'{w}: unknown decoded-as {f.decoded_as!r}')


def check_count_field(rec, rule, where):
    if not rule.startswith('count='):
        return
    src = re.match(r'count=(\w+)', rule).group(1)
    counts = [g for g in rec.all_fields if g.name == src]
    if not counts or counts[0].kind not in SCALARS or counts[0].kind in ('f32', 'u64', 'i64'):
        raise LayoutError(f'{where}: count field {src!r} is not an integer field of {rec.name}')


def bit_fields(f):
    """(name, width) of each bit-field of a 'bits' field, in console order."""
    if f.kind != 'bits':
        return []
    out = []
    for word in f.args:
        m = re.fullmatch(r'(\w+):(\d+)', word)
        if not m or not 1 <= int(m.group(2)) <= 8:
            raise LayoutError(f'{f.where}: bad bit-field {word!r} (name:width, width 1 to 8)')
        out.append((m.group(1), int(m.group(2))))
    if not out:
        raise LayoutError(f'{f.where}: bits needs at least one name:width')
    if sum(w for _, w in out) > 8:
        raise LayoutError(f'{f.where}: bit-fields of {f.name} take {sum(w for _, w in out)} bits, the byte has 8')
    return out


def check_selected_union(rec, recs):
    """A by= union: members share the default member's fields as their
    common part, the selector among them; values pick one member each."""
    defaults = [f for f in rec.fields if not any(x.startswith('when=') for x in f.args[1:])]
    for f in rec.fields:
        if f.kind != 'inline' or '[' in f.args[0]:
            raise LayoutError(f'{f.where}: member {rec.name}.{f.name} of a by= union must be inline T')
    if len(defaults) != 1:
        raise LayoutError(f'{rec.where}: a by= union needs exactly one member without when=, {rec.name} has '
                          f'{len(defaults)}')
    common = recs[defaults[0].args[0]].fields
    sel = [g for g in common if g.name == rec.selector]
    if not sel or sel[0].kind not in SCALARS or sel[0].kind in ('f32', 'u64', 'i64', 'usize'):
        raise LayoutError(f'{rec.where}: selector {rec.selector!r} is not an integer field of the common part '
                          f'{defaults[0].args[0]}')
    seen = {}
    for f in rec.fields:
        mine = recs[f.args[0]].fields
        shape = [(g.offset, g.name, g.size, g.decoded_as) for g in common]
        if [(g.offset, g.name, g.size, g.decoded_as) for g in mine[:len(common)]] != shape:
            raise LayoutError(f'{f.where}: {f.args[0]} does not begin with the common part {defaults[0].args[0]}')
        for value in union_values(f):
            if value in seen:
                raise LayoutError(f'{f.where}: value {value} selects both {seen[value]} and {f.name}')
            seen[value] = f.name
    return sel[0]


def union_values(f):
    for x in f.args[1:]:
        if x.startswith('when='):
            return [int(v) for v in x[5:].split(',')]
    return []


def check_union(rec, recs):
    natives = []
    names = set()
    widest = 0
    for f in rec.fields:
        if f.offset != 0:
            raise LayoutError(f'{f.where}: union member {rec.name}.{f.name} must be at offset 0')
        if f.size > rec.size:
            raise LayoutError(f'{f.where}: union member {rec.name}.{f.name} is larger than the union')
        if f.name in names or f.name == '-':
            raise LayoutError(f'{f.where}: bad or duplicate union member {rec.name}.{f.name}')
        names.add(f.name)
        widest = max(widest, f.size)
        natives.append(field_native(rec, f, recs))
    if not rec.fields or widest != rec.size:
        raise LayoutError(f'{rec.where}: the largest member of {rec.name} has {widest} bytes, the union {rec.size}')
    if rec.reads and (len(set(rec.reads)) != len(rec.reads) or not set(rec.reads) <= names):
        raise LayoutError(f'{rec.where}: reads= of {rec.name} must name distinct members of it')
    if rec.selector:
        rec.selector_field = check_selected_union(rec, recs)
    elif any(f.kind == 'bits' for f in rec.fields):
        raise LayoutError(f'{rec.where}: a union member cannot be a byte of bit-fields')
    return natives


def check_record(rec, recs):
    rec.all_fields = rec.fields
    if rec.is_union:
        return check_union(rec, recs)
    names = set()
    at = 0
    natives = []
    for f in rec.fields:
        if f.offset < at:
            raise LayoutError(f'{f.where}: {rec.name}.{f.name} at {f.offset} overlaps or is out of order '
                              f'(previous field ends at {at})')
        if f.offset > at:
            raise LayoutError(f'{f.where}: gap of {f.offset - at} bytes before {rec.name}.{f.name} '
                              f'(list it as padding)')
        for name in [f.name] + [b for b, _ in bit_fields(f)] + [g.name for g in anon_members(f, recs)]:
            if name == '-' or f.kind == 'anon' and name == f.name:
                continue
            if name in names:
                raise LayoutError(f'{f.where}: duplicate field {rec.name}.{name}')
            names.add(name)
        natives.append(field_native(rec, f, recs))
        at = f.offset + f.size
    if not rec.declared and at != rec.size:
        raise LayoutError(f'{rec.where}: fields of {rec.name} add up to {at} bytes, its console size is {rec.size}')
    count = len(native_rows(rec, recs))
    if rec.field_count is not None and count != rec.field_count:
        raise LayoutError(f'{rec.where}: {rec.name} has {count} native fields, expected {rec.field_count}')
    return natives


def anon_members(f, recs):
    """The members of an anon field's union, as fields at the field's offset."""
    if f.kind != 'anon' or f.args[0] not in recs:
        return []
    return [Field(f.where, f.offset + g.offset, g.name, g.size, g.ctype, g.decoded_as.split())
            for g in recs[f.args[0]].fields]


def native_rows(rec, recs):
    """The console fields that are native fields of `rec`: padding has none,
    an anonymous union gives one per member."""
    rows = []
    for f in rec.fields:
        if f.kind == 'anon':
            rows += anon_members(f, recs)
        elif f.name != '-':
            rows.append(f)
    return rows


def union_members(f, recs):
    out = []
    for member in f.args[1:]:
        mm = re.fullmatch(r'(\w+)=(ref:\w+|runs:\w+|view:\w+|word|f32|byte)(?:@(?:(reloc)|(0x[0-9a-fA-F]+)=(0x[0-9a-fA-F]+)))?', member)
        kind = mm.group(2)
        cond = 'reloc' if mm.group(3) else (int(mm.group(4), 16), int(mm.group(5), 16)) if mm.group(4) else None
        if kind == 'word':
            ntype = 'std::uintptr_t'
        elif kind == 'f32':
            ntype = 'float'
        elif kind == 'byte':
            ntype = 'std::uint8_t'
        elif kind.startswith('ref:'):
            ntype = kind[4:] + '*'
        elif kind.startswith('view:'):
            ntype = kind[5:] + '*'
        else:
            ntype = kind[5:] + '**'
        out.append((mm.group(1), kind, cond, ntype))
    return out


def order_for_inline(records):
    """Records ordered so that inline members are complete before use."""
    by = {r.name: r for r in records}
    done, out = set(), []

    def visit(r, stack):
        if r.name in done:
            return
        if r.name in stack:
            raise LayoutError(f'{r.where}: {r.name} contains itself inline')
        for f in r.fields:
            if f.kind in ('inline', 'anon'):  # an anonymous union's members land in place too
                visit(by[re.match(r'\w+', f.args[0]).group(0)], stack | {r.name})
        done.add(r.name)
        out.append(r)

    for r in records:
        visit(r, set())
    return out


def elaborated(ntype, rec, recs):
    """`struct T` where a field of `rec` is itself named T: a member may not
    change the meaning of a type name used in its class."""
    name = re.match(r'\w+', ntype).group(0)
    if name in recs and any(g.name == name for g in native_rows(rec, recs)):
        return f'{"union" if recs[name].is_union else "struct"} {ntype}'
    return ntype


def decode_stmt(rec, f, recs):
    a = f'a + {f.offset:#x}'
    o = f'out.{cname(f.name)}'
    k, args = f.kind, f.args
    m = re.fullmatch(r'(\w+)\[(\d+)\]', k)
    if k in SCALARS:
        t, w = SCALARS[k]
        return [f'{o} = {t}(d.{"read_f32" if k == "f32" else READERS[w]}({a}));']
    if m:
        t, w = SCALARS[m.group(1)]
        rd = 'read_f32' if m.group(1) == 'f32' else READERS[w]
        return [f'for (std::uint32_t i = 0; i < {m.group(2)}; ++i) {o}[i] = {t}(d.{rd}({a} + i * {w}));']
    if k == 'bits':
        return [f'{o} = d.read_u8({a});']
    if k == 'inline':
        mm = re.fullmatch(r'(\w+)(?:\[(\d+)\])?', args[0])
        t = mm.group(1)
        if mm.group(2):
            return [f'for (std::uint32_t i = 0; i < {mm.group(2)}; ++i) '
                    f'Record<{t}>::decode(d, {a} + i * {recs[t].size}, {o}[i]);']
        return [f'Record<{t}>::decode(d, {a}, {o});']
    if k == 'ref' and f.size > 4:
        return [f'for (std::uint32_t i = 0; i < {f.size // 4}; ++i) {o}[i] = record_ref_at<{args[0]}>(d, {a} + 4 * i);']
    if k == 'ref':
        return [f'{o} = record_ref_at<{args[0]}>(d, {a});']
    if k == 'unread':
        return []
    if k == 'script':
        return [f'{o} = script_ref_at<{args[0]}>(d, {a});']
    if k == 'textcell':
        return [f'{o} = cached_text_cell(d, {a});']
    if k == 'cell':
        return [f'if (PtrRead p = d.read_ptr({a}); p.valid) {o} = cached_pointer_cell<{args[0]}>(d, p.word);']
    if k == 'number':
        return [f'{o} = number_ref_at<{NUMBERS[args[0]]}>(d, {a});']
    if k == 'fixed':
        return [f'{o} = cached_fixed_array<{FIXED[args[0]]}>(d, {a});']
    if k == 'table':
        return [f'{o} = cached_pointer_table<{TABLES[args[0]]}>(d, {a}, {count_expr(rec, f, args[1])});']
    if k == 'rowtable':
        return [f'{o} = row_table_ref_at<{args[0]}>(d, {a}, {count_expr(rec, f, args[1])});']
    if k == 'bytes':
        return [f'{o} = byte_ref_at(d, {a});']
    if k == 'inplace' and f.size > 4:
        return [f'for (std::uint32_t i = 0; i < {f.size // 4}; ++i) {o}[i] = void_ref_at(d, {a} + 4 * i);']
    if k == 'inplace':
        return [f'{o} = void_ref_at(d, {a});']
    if k == 'anon':
        return decode_stmt(rec, anon_members(f, recs)[0], recs)
    if k == 'fnword':
        return [f'{o} = function_word_at(d, {a});']
    if k in ('fnsig', 'pad'):
        return []
    if k == 'array':
        t, _ = elem_info(args[0], recs, f.where)
        rule = args[1]
        if rule == 'implied':
            return [f'{o} = span_array_ref_at<{t}>(d, {a});']
        if rule.startswith('const='):
            return [f'{o} = array_ref_at<{t}>(d, {a}, {rule[6:]});']
        return [f'{o} = array_ref_at<{t}>(d, {a}, {count_expr(rec, f, rule)});']
    if k == 'terminated':
        return [f'{o} = terminated_list_ref_at<{args[0]}>(d, {a}, {num(args[1], f.where)}u);']
    if k == 'records':
        return [f'{o} = record_list_ref_at<{args[0]}>(d, {a});']
    if k == 'arrays':
        return [f'{o} = array_list_ref_at<{args[0]}>(d, {a});']
    if k == 'runs':
        return [f'{o} = run_list_ref_at<{args[0]}>(d, {a});']
    if k == 'union':
        lines = []
        sel = f'std::uint32_t(out.{cname(args[0])})'
        default = None
        first = True
        for name, kind, cond, _ in union_members(f, recs):
            name = cname(name)
            if kind.startswith('view:'):
                continue  # the same word as the decoded member
            if kind == 'word':
                stmt = f'{o}.{name} = d.read_u32({a});'
            elif kind == 'f32':
                stmt = f'{o}.{name} = d.read_f32({a});'
            elif kind == 'byte':
                stmt = f'{o}.{name} = d.read_u8({a});'
            elif kind.startswith('ref:'):
                stmt = f'{o}.{name} = record_ref_at<{kind[4:]}>(d, {a});'
            else:
                stmt = f'{o}.{name} = run_list_ref_at<{kind[5:]}>(d, {a});'
            if cond is None:
                default = stmt
                continue
            test = f'd.is_relocated({a})' if cond == 'reloc' else f'({sel} & {cond[0]:#x}u) == {cond[1]:#x}u'
            lines.append(f'{"if" if first else "else if"} ({test}) {stmt}')
            first = False
        if default:
            lines.append(f'else {default}' if lines else default)
        return lines
    raise LayoutError(f'{f.where}: no decoder for {f.decoded_as!r}')


def selected_union_body(rec):
    """Zeroes the union, then decodes the member its selector picks."""
    sel = rec.selector_field
    t, w = SCALARS[sel.kind]
    lines = ['std::memset(static_cast<void*>(&out), 0, sizeof out);',
             f'switch ({t}(d.{READERS[w]}(a + {sel.offset:#x}))) {{']
    default = None
    for f in rec.fields:
        values = union_values(f)
        call = f'Record<{f.args[0]}>::decode(d, a, out.{cname(f.name)});'
        if not values:
            default = call
            continue
        lines += [f'  case {v}:' for v in values] + [f'    {call}', '    break;']
    lines += ['  default:', f'    {default}', '    break;', '}']
    return lines


def count_expr(rec, f, rule):
    """C++ expression of an array count: count=F[*A][+B][/min=M] or const=N."""
    if rule.startswith('const='):
        return rule[6:]
    mm = re.fullmatch(r'count=(\w+)(?:\*(\d+))?(?:\+(\d+))?(?:/min=(-?\d+))?', rule)
    src, mul, add, mn = mm.group(1), mm.group(2) or '1', mm.group(3) or '0', mm.group(4) or '0'
    cf = next(g for g in rec.fields if g.name == src)
    if cf.offset < f.offset:
        value = f'out.{cname(src)}'
    else:  # a count stored after its array is read first, from the image
        ct, cw = SCALARS[cf.kind]
        value = f'{ct}(d.{READERS[cw]}(a + {cf.offset:#x}))'
    return f'std::uint64_t(std::max<std::int64_t>(std::int64_t({value}), {mn}) * {mul} + {add})'


def read_layouts(paths):
    """{family: its records} in the order of `paths`, one family per file."""
    families, where = {}, {}
    for path in paths:
        family, records = parse_file(path)
        if not re.fullmatch(r'\w+', family):
            raise LayoutError(f'{path}: family names are words, not {family!r}')
        if family in families:
            raise LayoutError(f'{path}: family {family} is also the family of {where[family]}')
        families[family], where[family] = records, path
    return families


def resolve(families):
    """The records that stay, by name: a declaration gives way to the family
    that defines the record, or to the first family that declares it."""
    records = [r for family in families.values() for r in family]
    defined = {r.name for r in records if not r.declared}
    seen_decl = set()
    recs = {}
    for r in records:
        if r.declared and (r.name in defined or r.name in seen_decl):
            continue
        if r.declared:
            seen_decl.add(r.name)
        if r.name in recs:
            raise LayoutError(f'{r.where}: duplicate record {r.name} (first at {recs[r.name].where})')
        recs[r.name] = r
    for family in families:
        families[family] = [r for r in families[family] if recs.get(r.name) is r]
    return recs


def chunk_plan(families, rows):
    """(family, k, records) of each generated source file: a family's
    records in consecutive parts of about `rows` field rows each, so that an
    edit of one family rewrites only that family's files."""
    plan = []
    for family, records in families.items():
        weights = [1 + len(r.fields) for r in records]
        total = sum(weights)
        n = max(1, -(-total // rows))
        parts = [[] for _ in range(n)]
        at = 0
        for r, w in zip(records, weights):
            parts[at * n // total].append(r)
            at += w
        plan += [(family, k, part) for k, part in enumerate(parts)]
    return plan


HEADER_DIR = os.path.join('quorl_types', 'gen')
INFO_HEADER = 'quorl_types/gen/record_info.hpp'
ALL_HEADER = 'quorl_types/gen/records.hpp'
INDEX_SOURCE = 'record_index.cpp'


def family_header(family):
    return f'quorl_types/gen/records_{family}.hpp'


def chunk_source(family, k):
    return f'records_{family}_{k}.cpp'


def chunk_function(family, k):
    return f'records_{family}_{k}'


def output_names(families, plan):
    """Every file the generator writes, relative to its output folder."""
    return ([INFO_HEADER, ALL_HEADER] + [family_header(f) for f in families] +
            [chunk_source(f, k) for f, k, _ in plan] + [INDEX_SOURCE])


def record_kind(r):
    return 'union' if r.is_union else 'struct'


def header_types(r, recs, natives):
    """The native types that the definition of `r` spells."""
    types = []
    for f, (ntype, _) in zip(r.fields, natives[r.name]):
        if f.kind == 'anon':
            types += [gtype for gtype, _ in natives[f.args[0]]]
        elif f.kind == 'union':
            types += [mtype for _, _, _, mtype in union_members(f, recs)]
        elif ntype:
            types.append(ntype)
    return types


def named_records(r, recs, natives):
    """The records that the definition of `r` names (a pointer to one
    needs a declaration only)."""
    return {t for ntype in header_types(r, recs, natives) for t in re.findall(r'\w+', ntype) if t in recs}


def held_records(r):
    """The records that `r` holds in place (it needs their definitions)."""
    return {re.match(r'\w+', f.args[0]).group(0) for f in r.fields if f.kind in ('inline', 'anon')}


def check_family_order(families, recs):
    """Family headers include the headers of the families whose records
    they hold in place; two families may not hold each other's."""
    edges = {}
    for family, records in families.items():
        for r in records:
            for f in r.fields:
                if f.kind in ('inline', 'anon'):
                    other = recs[re.match(r'\w+', f.args[0]).group(0)].family
                    if other != family:
                        edges.setdefault(family, {}).setdefault(other, f'{f.where}: {r.name}.{f.name}')
    state = {}

    def visit(family, path):
        if state.get(family) == 'done':
            return
        if family in path:
            cycle = path[path.index(family):] + [family]
            raise LayoutError(f'{edges[cycle[0]][cycle[1]]} holds a record of family {cycle[1]} in place, and '
                              f'{" -> ".join(cycle)} closes a circle: move records so that no two family '
                              f'headers include each other')
        for other in edges.get(family, {}):
            visit(other, path + [family])
        state[family] = 'done'

    for family in families:
        visit(family, [])


def write_family_header(out_dir, family, records, recs, natives, ordered):
    mine = {r.name for r in records}
    held = {recs[t].family for r in records for t in held_records(r)} - {family}
    named = {t for r in records for t in named_records(r, recs, natives)}
    elsewhere = sorted(t for t in named if t not in mine and recs[t].family not in held)
    h = [f'// Generated by tools/gen_records.py from the {family} layouts (data/records). Do not edit.',
         '#pragma once', '', f'#include "{INFO_HEADER}"']
    h += [f'#include "{family_header(other)}"' for other in sorted(held)]
    h += ['', f'namespace {NAMESPACE} {{', '']
    if elsewhere:
        h.append('// Records of other families, named through pointers only.')
        h += [f'{record_kind(recs[t])} {t};' for t in elsewhere]
        h.append('')
    h += [f'{record_kind(r)} {r.name};' for r in records]
    h.append('')
    for r in ordered:
        if r.name not in mine:
            continue
        h.append(f'// {r.size} console bytes ({r.family})')
        h.append(f'{record_kind(r)} {r.name} {{')
        for f, (ntype, suffix) in zip(r.fields, natives[r.name]):
            if ntype is None and f.kind != 'anon':
                continue
            if f.kind == 'bits':
                # The console fills a byte from its top bit, this ABI from
                # its bottom: declare the fields bottom first.
                bits = bit_fields(f)
                h += ['  union {', f'    std::uint8_t {cname(f.name)};', '    struct {']
                spare = 8 - sum(w for _, w in bits)
                if spare:
                    h.append(f'      std::uint8_t : {spare};')
                h += [f'      std::uint8_t {cname(b)} : {w};' for b, w in reversed(bits)]
                h += ['    };', '  };']
            elif f.kind == 'anon':
                h.append('  union {')
                for g, (gtype, gsuffix) in zip(recs[f.args[0]].fields, natives[f.args[0]]):
                    h.append(f'    {gtype} {cname(g.name)}{gsuffix};')
                h.append('  };')
            elif f.kind == 'union':
                h.append(f'  union {ntype} {{')
                for name, _, _, mtype in union_members(f, recs):
                    h.append(f'    {mtype} {cname(name)};')
                h.append(f'  }} {cname(f.name)};')
            else:
                h.append(f'  {elaborated(ntype, r, recs)} {cname(f.name)}{suffix};')
        h.append('};')
    h += ['', f'}}  // namespace {NAMESPACE}', '', 'namespace quorl::tcdecode {', '']
    for r in records:
        h.append(f'template <>\nstruct Record<{NAMESPACE}::{r.name}> {{')
        h.append(f'  static constexpr std::string_view name = "{NAMESPACE}::{r.name}";')
        h.append(f'  static constexpr std::uint32_t console_size = {r.size};')
        h.append(f'  static void decode(Decoder& d, std::uint32_t a, {NAMESPACE}::{r.name}& out);')
        h.append('};')
    h += ['', '}  // namespace quorl::tcdecode', '']
    write_if_changed(os.path.join(out_dir, family_header(family)), '\n'.join(h))


def write_info_header(out_dir):
    h = ['// Generated by tools/gen_records.py. Do not edit.',
         '// What every family header shares: the decoder\'s record getters, and',
         '// the rows of every record\'s fields, found by record name.',
         '#pragma once', '#include <array>', '#include <cstddef>', '#include <cstdint>', '#include <span>', '#include <string_view>', '',
         '#include "quorl_core/src/decode/records.hpp"', '', f'namespace {NAMESPACE} {{', '',
         '// One row per console field, for tools and the tests\' record writer.', 'struct FieldInfo {',
         '  std::string_view name;', '  std::uint32_t console_offset;', '  std::uint32_t console_size;',
         '  std::string_view decoded_as;', '  std::size_t native_offset;', '};', 'struct RecordInfo {',
         '  std::string_view name;', '  std::uint32_t console_size;', '  std::uint32_t console_align;',
         '  std::span<const FieldInfo> fields;', '  std::size_t native_size;', '};',
         '// Every record of every family, sorted by name.', 'std::span<const RecordInfo> all_records();',
         '// Null when no record has that name.', 'const RecordInfo* find_record(std::string_view name);', '',
         f'}}  // namespace {NAMESPACE}', '']
    write_if_changed(os.path.join(out_dir, INFO_HEADER), '\n'.join(h))


def write_all_header(out_dir, families):
    h = ['// Generated by tools/gen_records.py. Do not edit.',
         '// Every family, for tools that walk every record (the decode fuzzer).',
         '// Code includes the headers of the families it uses: an edit of one',
         '// layout file then rebuilds only their users.', '#pragma once', '']
    h += [f'#include "{family_header(f)}"' for f in sorted(families)]
    write_if_changed(os.path.join(out_dir, ALL_HEADER), '\n'.join(h) + '\n')


def decoder_body(r, recs):
    if r.selector:
        return selected_union_body(r)
    # A union decodes its first member only.
    read = [next(f for f in r.fields if f.name == m) for m in r.reads] or r.fields[:1]
    body = [line for f in (read if r.is_union else r.fields) for line in decode_stmt(r, f, recs)]
    if r.zeroed:
        body.insert(0, 'std::memset(static_cast<void*>(&out), 0, sizeof out);')
    return body


def write_chunk(out_dir, family, k, records, recs, natives):
    uses = {recs[t].family for r in records for t in named_records(r, recs, natives) | held_records(r)}
    c = ['// Generated by tools/gen_records.py. Do not edit.', '#include <algorithm>', '#include <cstddef>',
         '#include <cstring>', '', f'#include "{family_header(family)}"']
    c += [f'#include "{family_header(other)}"' for other in sorted(uses - {family})]
    c += ['', 'namespace quorl::tcdecode {', f'using namespace {NAMESPACE};', '']
    for r in records:
        body = decoder_body(r, recs)
        used = bool(body)
        c.append(f'void Record<{r.name}>::decode(Decoder&{" d" if used else ""}, std::uint32_t{" a" if used else ""}, '
                 f'{r.name}&{" out" if used else ""}) {{')
        c += ['  ' + line for line in body]
        c.append('}')
    c += ['', '}  // namespace quorl::tcdecode', '', f'namespace {NAMESPACE} {{', 'namespace {']
    for r in records:
        rows = native_rows(r, recs)
        if not rows:
            continue
        c.append(f'constexpr FieldInfo fields_{r.name}[] = {{')
        for f in rows:
            c.append(f'    {{"{f.name}", {f.offset}, {f.size}, "{f.decoded_as}", offsetof({r.name}, {cname(f.name)})}},')
        c.append('};')
    if records:
        c.append('constexpr RecordInfo records[] = {')
        for r in records:
            fields = f'fields_{r.name}' if native_rows(r, recs) else '{}'
            c.append(f'    {{"{r.name}", {r.size}, {r.align}, {fields}, sizeof({r.name})}},')
        c.append('};')
    c += ['}  // namespace', '', '// Listed by record_index.cpp.', 'namespace detail {',
          f'std::span<const RecordInfo> {chunk_function(family, k)}() {{ return {"records" if records else "{}"}; }}',
          '}  // namespace detail', '', f'}}  // namespace {NAMESPACE}', '']
    write_if_changed(os.path.join(out_dir, chunk_source(family, k)), '\n'.join(c))


def write_index(out_dir, plan):
    parts = [f'detail::{chunk_function(f, k)}()' for f, k, _ in plan]
    c = ['// Generated by tools/gen_records.py. Do not edit.', '#include <algorithm>', '#include <vector>', '',
         f'#include "{INFO_HEADER}"', '', f'namespace {NAMESPACE} {{', '', 'namespace detail {',
         '// The rows of the records of each generated source file.']
    c += [f'std::span<const RecordInfo> {chunk_function(f, k)}();' for f, k, _ in plan]
    c += ['}  // namespace detail', '', 'namespace {', '',
          'const std::vector<RecordInfo>& by_name() {',
          '  static const std::vector<RecordInfo> rows = [] {',
          '    std::vector<RecordInfo> all;',
          '    for (std::span<const RecordInfo> part : {' + ', '.join(parts) + '})',
          '      all.insert(all.end(), part.begin(), part.end());',
          '    std::sort(all.begin(), all.end(), [](const RecordInfo& a, const RecordInfo& b) { return a.name < b.name; });',
          '    return all;', '  }();', '  return rows;', '}', '', '}  // namespace', '',
          'std::span<const RecordInfo> all_records() { return by_name(); }', '',
          'const RecordInfo* find_record(std::string_view name) {',
          '  const std::vector<RecordInfo>& rows = by_name();',
          '  auto it = std::lower_bound(rows.begin(), rows.end(), name,',
          '                             [](const RecordInfo& r, std::string_view n) { return r.name < n; });',
          '  return it != rows.end() && it->name == name ? &*it : nullptr;', '}', '',
          f'}}  // namespace {NAMESPACE}', '']
    write_if_changed(os.path.join(out_dir, INDEX_SOURCE), '\n'.join(c))


def remove_stale(out_dir, names):
    """Drops the family headers and sources of an earlier plan, so that no
    build that lists the folder picks them up."""
    keep = {os.path.normpath(os.path.join(out_dir, n)) for n in names}
    for folder, pattern in ((out_dir, r'records_\w+\.cpp'), (os.path.join(out_dir, HEADER_DIR), r'records_\w+\.hpp')):
        for name in os.listdir(folder):
            path = os.path.normpath(os.path.join(folder, name))
            if re.fullmatch(pattern, name) and path not in keep:
                os.remove(path)


def generate(families, out_dir, rows):
    recs = resolve(families)
    records = [r for family in families.values() for r in family]
    natives = {r.name: check_record(r, recs) for r in records}
    ordered = order_for_inline(records)
    check_family_order(families, recs)
    plan = chunk_plan(families, rows)

    os.makedirs(os.path.join(out_dir, HEADER_DIR), exist_ok=True)
    write_info_header(out_dir)
    write_all_header(out_dir, families)
    for family, members in families.items():
        write_family_header(out_dir, family, members, recs, natives, ordered)
    for family, k, part in plan:
        write_chunk(out_dir, family, k, part, recs, natives)
    write_index(out_dir, plan)
    remove_stale(out_dir, output_names(families, plan))


def main(argv):
    ap = argparse.ArgumentParser()
    ap.add_argument('--out')
    ap.add_argument('--list-outputs', action='store_true')
    ap.add_argument('--chunk-rows', type=int, default=CHUNK_ROWS)
    ap.add_argument('files', nargs='+')
    args = ap.parse_args(argv)
    if not args.list_outputs and not args.out:
        ap.error('--out is required')

    def parse_and_generate():
        families = read_layouts(args.files)
        if args.list_outputs:
            resolve(families)
            print('\n'.join(output_names(families, chunk_plan(families, max(1, args.chunk_rows)))))
        else:
            generate(families, args.out, max(1, args.chunk_rows))
    return run('gen_records', parse_and_generate)


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
