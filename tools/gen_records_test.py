#!/usr/bin/env python3
"""The record generator refuses malformed layout files with a message that
names the problem, and accepts the repository's own layouts."""
import glob
import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from gen_test_common import ROOT, run_tool  # noqa: E402

LAYOUTS = sorted(glob.glob(os.path.join(ROOT, 'data', 'records', '*.tsv')))

GOOD = 'family\tt\t1\nrecord\tA\t8\t4\n0\tx\t4\tu32\tu32\n4\ty\t4\tf32\tf32\n'

# A common part C (selector k) and a longer layout L that repeats it.
BASE = ('family\tt\nrecord\tC\t4\t4\n0\tk\t4\tu32\tu32\n'
        'record\tL\t8\t4\n0\tk\t4\tu32\tu32\n4\tv\t4\tf32\tf32\n')
SELECTED = BASE + ('union\tU\t8\t4\tby=k\n0\tc\t4\tC\tinline C\n0\tl\t8\tL\tinline L when=1,7\n'
                   'record\tF\t1\t1\n0\tb\t1\tu8\tbits p:1 q:2\n')

# An anonymous union U of a pointer to one u32 and a word.
ANON = ('family\tt\nunion\tU\t4\t4\n0\tp\t4\tu32 *\tnumber u32\n0\tw\t4\tu32\tu32\n')
# A union read as raw bytes with a word laid over them, and a record
# that clears itself and holds U anonymously.
VIEWS = ANON + ('record\tW\t4\t4\n0\tv\t4\tu32\tu32\n'
                'union\tR\t8\t4\treads=_,w\n0\tw\t4\tW\tinline W\n0\t_\t8\tu8[8]\tu8[8]\n'
                'record\tA\t12\t4\tzeroed\tfields=3\n0\tanon\t4\tU\tanon U\n4\tr\t8\tR\tinline R\n')

BAD = [
    ('unknown type', 'family\tt\nrecord\tA\t4\t4\n0\tp\t4\tB *\tref B\n', "unknown type 'B'"),
    ('unknown kind', 'family\tt\nrecord\tA\t4\t4\n0\tp\t4\tx\tquux\n', "unknown decoded-as 'quux'"),
    ('overlap', 'family\tt\nrecord\tA\t8\t4\n0\tx\t4\tu32\tu32\n2\ty\t4\tu32\tu32\n', 'overlaps or is out of order'),
    ('gap', 'family\tt\nrecord\tA\t8\t4\n0\tx\t2\tu16\tu16\n4\ty\t4\tu32\tu32\n', 'gap of 2 bytes'),
    ('short total', 'family\tt\nrecord\tA\t12\t4\n0\tx\t4\tu32\tu32\n4\ty\t4\tu32\tu32\n', 'add up to 8 bytes'),
    ('size vs kind', 'family\tt\nrecord\tA\t4\t4\n0\tx\t4\tu16\tu16\n', 'but u16 takes 2'),
    ('i64 size', 'family\tt\nrecord\tA\t4\t4\n0\tx\t4\ts64\ti64\n', 'but i64 takes 8'),
    ('i64 count', 'family\tt\nrecord\tA\t12\t4\n0\tn\t8\ts64\ti64\n8\tp\t4\tu32 *\tarray u32 count=n\n',
     "count field 'n'"),
    ('family count', 'family\tt\t2\nrecord\tA\t4\t4\n0\tx\t4\tu32\tu32\n', 'defines 1 records, expected 2'),
    ('duplicate field', 'family\tt\nrecord\tA\t8\t4\n0\tx\t4\tu32\tu32\n4\tx\t4\tu32\tu32\n', 'duplicate field A.x'),
    ('duplicate record', 'family\tt\nrecord\tA\t4\t4\n0\tx\t4\tu32\tu32\nrecord\tA\t4\t4\n0\tx\t4\tu32\tu32\n',
     'duplicate record A'),
    ('count field', 'family\tt\nrecord\tA\t4\t4\n0\tp\t4\tu32 *\tarray u32 count=n\n', "count field 'n'"),
    ('union selector', 'family\tt\nrecord\tA\t4\t4\n0\tu\t4\tunion U\tunion f a=word\n', 'union selector'),
    ('inline size', 'family\tt\nrecord\tV\t8\t4\n0\tx\t4\tf32\tf32\n4\ty\t4\tf32\tf32\n'
     'record\tA\t12\t4\n0\tv\t12\tV\tinline V\n', 'but inline V takes 8'),
    ('union member offset', 'family\tt\nunion\tU\t4\t4\n0\ta\t4\tu32\tu32\n2\tb\t2\tu16\tu16\n', 'must be at offset 0'),
    ('union too wide', 'family\tt\nunion\tU\t8\t4\n0\ta\t4\tu32\tu32\n', 'largest member of U has 4 bytes'),
    ('reloc member', 'family\tt\nrecord\tA\t4\t4\n0\tu\t4\tunion U\tunion reloc a=word@0x1=0x1\n', 'bad union member'),
    ('byte member', 'family\tt\nrecord\tA\t4\t4\n0\tu\t4\tunion U\tunion reloc a=byte:2@reloc\n', 'bad union member'),
    ('view member condition', 'family\tt\nrecord\tA\t8\t4\n0\tk\t4\tu32\tu32\n4\tu\t4\tunion U\t'
     'union k a=word v=view:A@0x1=0x1\n', 'bad union member'),
    ('view member type', 'family\tt\nrecord\tA\t4\t4\n0\tu\t4\tunion U\tunion reloc a=word v=view:B\n',
     "unknown type 'B'"),
    ('fixed kind', 'family\tt\nrecord\tA\t4\t4\n0\tp\t4\tu8 *\tfixed u8[3]\n', 'fixed needs one of'),
    ('cell arity', 'family\tt\nrecord\tA\t4\t4\n0\tc\t4\tA **\tcell A A\n', 'cell needs one record type'),
    ('cell type', 'family\tt\nrecord\tA\t4\t4\n0\tc\t4\tB **\tcell B\n', "unknown type 'B'"),
    ('textcell type', 'family\tt\nrecord\tA\t4\t4\n0\tc\t4\tchar **\ttextcell A\n', 'textcell takes no type'),
    ('textcell size', 'family\tt\nrecord\tA\t8\t4\n0\tc\t8\tchar **\ttextcell\n', 'but textcell takes 4'),
    ('no family', 'record\tA\t4\t4\n0\tx\t4\tu32\tu32\n', 'first row must be the family row'),
    ('bad number', 'family\tt\nrecord\tA\tfour\t4\n', "not a number: 'four'"),
    ('union fifth column', 'family\tt\nunion\tU\t4\t4\tsel=k\n0\ta\t4\tu32\tu32\n', 'is by=<field>'),
    ('record fifth column', 'family\tt\nrecord\tA\t4\t4\tby=k\n0\ta\t4\tu32\tu32\n', 'record rows have 4 columns'),
    ('when outside by union', BASE + 'record\tA\t4\t4\n0\tc\t4\tC\tinline C when=1\n', 'inline takes one type'),
    ('two defaults', BASE + 'union\tU\t8\t4\tby=k\n0\tc\t4\tC\tinline C\n0\tl\t8\tL\tinline L\n',
     'exactly one member without when=, U has 2'),
    ('no common part', BASE + 'record\tM\t8\t4\n0\tx\t4\tu32\tu32\n4\tk\t4\tu32\tu32\n'
     'union\tU\t8\t4\tby=k\n0\tc\t4\tC\tinline C\n0\tm\t8\tM\tinline M when=1\n',
     'M does not begin with the common part C'),
    ('selector kind', 'family\tt\nrecord\tC\t4\t4\n0\tk\t4\tf32\tf32\n'
     'union\tU\t4\t4\tby=k\n0\tc\t4\tC\tinline C\n', "selector 'k' is not an integer field"),
    ('selector missing', BASE + 'union\tU\t4\t4\tby=q\n0\tc\t4\tC\tinline C\n', "selector 'q'"),
    ('value twice', BASE + 'union\tU\t8\t4\tby=k\n0\tc\t4\tC\tinline C\n0\tl\t8\tL\tinline L when=1,2\n'
     '0\tm\t8\tL\tinline L when=2\n', 'value 2 selects both l and m'),
    ('member not inline', BASE + 'union\tU\t4\t4\tby=k\n0\tc\t4\tC\tinline C\n0\tw\t4\tu32\tu32\n',
     'must be inline T'),
    ('bits too many', 'family\tt\nrecord\tA\t1\t1\n0\tb\t1\tu8\tbits p:4 q:5\n', 'take 9 bits, the byte has 8'),
    ('bits width', 'family\tt\nrecord\tA\t1\t1\n0\tb\t1\tu8\tbits p:0\n', "bad bit-field 'p:0'"),
    ('bits size', 'family\tt\nrecord\tA\t2\t1\n0\tb\t2\tu16\tbits p:1\n', 'but bits p:1 takes 1'),
    ('bits name', 'family\tt\nrecord\tA\t2\t1\n0\tp\t1\tu8\tu8\n1\tb\t1\tu8\tbits p:1\n',
     'duplicate field A.p'),
    ('bits in union', 'family\tt\nunion\tU\t1\t1\n0\tb\t1\tu8\tbits p:1\n', 'cannot be a byte of bit-fields'),
    ('record option', 'family\tt\nrecord\tA\t4\t4\tcleared\n0\tx\t4\tu32\tu32\n', "zeroed and fields=<n>, not 'cleared'"),
    ('record option twice', 'family\tt\nrecord\tA\t4\t4\tzeroed\tzeroed\n0\tx\t4\tu32\tu32\n', "not 'zeroed'"),
    ('field total', 'family\tt\nrecord\tA\t8\t4\tfields=3\n0\tx\t4\tu32\tu32\n4\t-\t4\t\tpad\n',
     'A has 1 native fields, expected 3'),
    ('anon of a record', 'family\tt\nrecord\tB\t4\t4\n0\tx\t4\tu32\tu32\nrecord\tA\t4\t4\n0\tanon\t4\tB\tanon B\n',
     'anon takes a union'),
    ('anon member twice', ANON + 'record\tA\t8\t4\n0\tw\t4\tu32\tu32\n4\tanon\t4\tU\tanon U\n',
     'duplicate field A.w'),
    ('inplace size', 'family\tt\nrecord\tA\t6\t4\n0\tp\t6\tvoid *[2]\tinplace\n', 'not a whole number of pointers'),
    ('reads unknown', 'family\tt\nunion\tU\t4\t4\treads=a,b\n0\ta\t4\tu32\tu32\n',
     'reads= of U must name distinct members'),
    ('reads one member', 'family\tt\nunion\tU\t4\t4\treads=a\n0\ta\t4\tu32\tu32\n', 'is by=<field>'),
]


def rows_option(rows):
    # Two field rows per source file unless told otherwise: small layouts
    # then take several files. None: the generator's own size.
    return ('--chunk-rows', str(rows)) if rows else ()


def run(files, out, rows=2):
    return run_tool('gen_records.py', '--out', out, *rows_option(rows), *files)


def listed(files, rows=2):
    r = run_tool('gen_records.py', '--list-outputs', *rows_option(rows), *files)
    if r.returncode != 0:
        raise AssertionError(r.stderr)
    return r.stdout.split()


def layout_file(tmp, name, text):
    path = os.path.join(tmp, name)
    with open(path, 'w') as f:
        f.write(text)
    return path


def read(path):
    with open(path) as f:
        return f.read()


def generated_header(test, tmp, text):
    """Generates into `tmp` from one layout file holding `text` (family t);
    answers the family's header."""
    r = run([layout_file(tmp, 'good.tsv', text)], tmp)
    test.assertEqual(r.returncode, 0, r.stderr)
    return read(os.path.join(tmp, 'quorl_types', 'gen', 'records_t.hpp'))


def generated_code(tmp):
    """The generated source files of the layout file good.tsv in `tmp`,
    one after the other."""
    return ''.join(read(os.path.join(tmp, name)) for name in listed([os.path.join(tmp, 'good.tsv')])
                   if name.endswith('.cpp'))


def written(out):
    """Every file under `out`, relative to it."""
    return sorted(os.path.relpath(os.path.join(folder, name), out)
                  for folder, _, names in os.walk(out) for name in names)


# Family a holds a vector; family b holds a's vector in place and points to
# a record of family c.
FAMILY_A = 'family\ta\t1\nrecord\tV\t8\t4\n0\tx\t4\tf32\tf32\n4\ty\t4\tf32\tf32\n'
FAMILY_B = ('family\tb\t2\nrecord\tP\t12\t4\n0\tv\t8\tV\tinline V\n8\tq\t4\tQ *\tref Q\n'
            'record\tS\t4\t4\n0\tp\t4\tP *\tref P\n')
FAMILY_C = 'family\tc\t1\nrecord\tQ\t4\t4\n0\tw\t4\tu32\tu32\n'


def families(tmp, a=FAMILY_A, b=FAMILY_B, c=FAMILY_C):
    return [layout_file(tmp, 'a.tsv', a), layout_file(tmp, 'b.tsv', b), layout_file(tmp, 'c.tsv', c)]


class GenRecordsTest(unittest.TestCase):
    def test_rejects_malformed_layouts(self):
        with tempfile.TemporaryDirectory() as tmp:
            for name, text, message in BAD:
                with self.subTest(name):
                    r = run([layout_file(tmp, 'bad.tsv', text)], os.path.join(tmp, 'out'))
                    self.assertEqual(r.returncode, 1, r.stderr)
                    self.assertIn(message, r.stderr)
                    self.assertTrue(r.stderr.startswith('gen_records: '), r.stderr)

    def test_accepts_good_layout(self):
        with tempfile.TemporaryDirectory() as tmp:
            header = generated_header(self, tmp, GOOD)
            self.assertIn('struct A {\n  std::uint32_t x;\n  float y;\n};', header)
            self.assertTrue(os.path.exists(os.path.join(tmp, 'records_t_1.cpp')))

    def test_selected_union_and_bit_fields(self):
        with tempfile.TemporaryDirectory() as tmp:
            header = generated_header(self, tmp, SELECTED)
            code = generated_code(tmp)
            self.assertIn('union U {\n  C c;\n  L l;\n};', header)
            # Console bits fill from the top, native ones from the bottom.
            self.assertIn('    std::uint8_t b;\n    struct {\n      std::uint8_t : 5;\n'
                          '      std::uint8_t q : 2;\n      std::uint8_t p : 1;\n', header)
            self.assertIn('switch (std::uint32_t(d.read_u32(a + 0x0))) {\n    case 1:\n    case 7:\n'
                          '      Record<L>::decode(d, a, out.l);', code)
            self.assertIn('    default:\n      Record<C>::decode(d, a, out.c);', code)

    def test_anonymous_union_raw_view_and_zeroed_record(self):
        with tempfile.TemporaryDirectory() as tmp:
            header = generated_header(self, tmp, VIEWS)
            code = generated_code(tmp)
            self.assertIn('struct A {\n  union {\n    std::uint32_t* p;\n    std::uint32_t w;\n  };\n  R r;\n};', header)
            self.assertIn('void Record<A>::decode(Decoder& d, std::uint32_t a, A& out) {\n'
                          '  std::memset(static_cast<void*>(&out), 0, sizeof out);\n'
                          '  out.p = number_ref_at<std::uint32_t>(d, a + 0x0);\n', code)
            # The raw bytes first, then the word over them.
            self.assertIn('out._[i] = std::uint8_t(d.read_u8(a + 0x0 + i * 1));\n'
                          '  Record<W>::decode(d, a + 0x0, out.w);\n}', code)
            # One field row per member of the anonymous union.
            self.assertIn('{"p", 0, 4, "number u32", offsetof(A, p)},\n    {"w", 0, 4, "u32", offsetof(A, w)},', code)

    def test_union_view_shares_the_word_and_is_not_decoded(self):
        layout = ('family\tt\nrecord\tP\t4\t4\n0\tw\t4\tu32\tu32\n'
                  'record\tA\t8\t4\n0\tk\t4\tu32\tu32\n4\tu\t4\tunion A_u\tunion k p=ref:P v=view:A\n')
        with tempfile.TemporaryDirectory() as tmp:
            header = generated_header(self, tmp, layout)
            code = generated_code(tmp)
            self.assertIn('  union A_u {\n    P* p;\n    A* v;\n  } u;', header)
            self.assertIn('out.u.p = record_ref_at<P>(d, a + 0x4);', code)
            self.assertNotIn('out.u.v', code)

    def test_repository_layouts_are_valid(self):
        with tempfile.TemporaryDirectory() as tmp:
            r = run(LAYOUTS, tmp, rows=None)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(written(tmp), sorted(listed(LAYOUTS, rows=None)))

    def test_lists_what_it_writes(self):
        with tempfile.TemporaryDirectory() as tmp:
            files = families(tmp)
            out = os.path.join(tmp, 'out')
            r = run(files, out)
            self.assertEqual(r.returncode, 0, r.stderr)
            names = listed(files)
            self.assertEqual(written(out), sorted(names))
            self.assertIn('quorl_types/gen/records_b.hpp', names)
            self.assertIn('records_b_1.cpp', names)

    def test_family_header_includes_the_families_it_holds(self):
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, 'out')
            r = run(families(tmp), out, rows=100)
            self.assertEqual(r.returncode, 0, r.stderr)
            header = read(os.path.join(out, 'quorl_types', 'gen', 'records_b.hpp'))
            self.assertIn('#include "quorl_types/gen/records_a.hpp"', header)
            # Q only through a pointer: declared, its family not included.
            self.assertNotIn('records_c.hpp', header)
            self.assertIn('\nstruct Q;\n', header)
            self.assertIn('struct P {\n  V v;\n  Q* q;\n};', header)
            # The decoders of b read a Q: they include c.
            self.assertIn('#include "quorl_types/gen/records_c.hpp"', read(os.path.join(out, 'records_b_0.cpp')))
            self.assertIn('#include "quorl_types/gen/records_b.hpp"',
                          read(os.path.join(out, 'quorl_types', 'gen', 'records.hpp')))

    def test_splits_sources_by_size(self):
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, 'out')
            files = families(tmp)
            # P: 1 + 2 rows, S: 1 + 1; b has 5 rows.
            self.assertEqual([n for n in listed(files, rows=3) if n.startswith('records_b_')],
                             ['records_b_0.cpp', 'records_b_1.cpp'])
            self.assertEqual([n for n in listed(files, rows=5) if n.startswith('records_b_')],
                             ['records_b_0.cpp'])
            r = run(files, out, rows=3)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertIn('Record<P>::decode', read(os.path.join(out, 'records_b_0.cpp')))
            self.assertIn('Record<S>::decode', read(os.path.join(out, 'records_b_1.cpp')))
            # A new plan drops the sources of the old one.
            r = run(files, out, rows=5)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertFalse(os.path.exists(os.path.join(out, 'records_b_1.cpp')))
            self.assertEqual(written(out), sorted(listed(files, rows=5)))
            index = read(os.path.join(out, 'record_index.cpp'))
            self.assertIn('detail::records_a_0(), detail::records_b_0(), detail::records_c_0()', index)

    def test_edit_of_one_family_rewrites_only_its_files(self):
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, 'out')
            files = families(tmp)
            self.assertEqual(run(files, out, rows=100).returncode, 0)
            past = 1_000_000_000
            for name in written(out):
                os.utime(os.path.join(out, name), (past, past))
            families(tmp, c=FAMILY_C.replace('\tc\t1\n', '\tc\t2\n') + 'record\tR\t4\t4\n0\tz\t4\tu32\tu32\n')
            r = run(files, out, rows=100)
            self.assertEqual(r.returncode, 0, r.stderr)
            changed = [n for n in written(out) if os.stat(os.path.join(out, n)).st_mtime != past]
            self.assertEqual(changed, ['quorl_types/gen/records_c.hpp', 'records_c_0.cpp'])

    def test_families_may_not_hold_each_other(self):
        with tempfile.TemporaryDirectory() as tmp:
            a = FAMILY_A.replace('\ta\t1\n', '\ta\t2\n') + 'record\tW\t4\t4\n0\ts\t4\tS\tinline S\n'
            r = run(families(tmp, a=a), os.path.join(tmp, 'out'))
            self.assertEqual(r.returncode, 1, r.stderr)
            self.assertIn('W.s holds a record of family b in place, and a -> b -> a closes a circle', r.stderr)
            # Records that hold each other across families fail as before.
            b = FAMILY_B.replace('\tP *\tref P\n', '\tW\tinline W\n')
            r = run(families(tmp, a=a, b=b), os.path.join(tmp, 'out'))
            self.assertEqual(r.returncode, 1, r.stderr)
            self.assertIn('contains itself inline', r.stderr)

    def test_rejects_two_files_of_one_family(self):
        with tempfile.TemporaryDirectory() as tmp:
            files = families(tmp, c=FAMILY_C.replace('\tc\t', '\ta\t'))
            r = run(files, os.path.join(tmp, 'out'))
            self.assertEqual(r.returncode, 1, r.stderr)
            self.assertIn('c.tsv: family a is also the family of', r.stderr)


if __name__ == '__main__':
    unittest.main()
