#!/usr/bin/env python3
"""The record generator refuses malformed layout files with a message that
names the problem, and accepts the repository's own layouts."""
import glob
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
GEN = os.path.join(HERE, 'gen_records.py')
LAYOUTS = sorted(glob.glob(os.path.join(HERE, '..', 'data', 'records', '*.tsv')))

GOOD = 'family\tt\t1\nrecord\tA\t8\t4\n0\tx\t4\tu32\tu32\n4\ty\t4\tf32\tf32\n'

BAD = [
    ('unknown type', 'family\tt\nrecord\tA\t4\t4\n0\tp\t4\tB *\tref B\n', "unknown type 'B'"),
    ('unknown kind', 'family\tt\nrecord\tA\t4\t4\n0\tp\t4\tx\tquux\n', "unknown decoded-as 'quux'"),
    ('overlap', 'family\tt\nrecord\tA\t8\t4\n0\tx\t4\tu32\tu32\n2\ty\t4\tu32\tu32\n', 'overlaps or is out of order'),
    ('gap', 'family\tt\nrecord\tA\t8\t4\n0\tx\t2\tu16\tu16\n4\ty\t4\tu32\tu32\n', 'gap of 2 bytes'),
    ('short total', 'family\tt\nrecord\tA\t12\t4\n0\tx\t4\tu32\tu32\n4\ty\t4\tu32\tu32\n', 'add up to 8 bytes'),
    ('size vs kind', 'family\tt\nrecord\tA\t4\t4\n0\tx\t4\tu16\tu16\n', 'but u16 takes 2'),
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
    ('fixed kind', 'family\tt\nrecord\tA\t4\t4\n0\tp\t4\tu8 *\tfixed u8[3]\n', 'fixed needs one of'),
    ('cell arity', 'family\tt\nrecord\tA\t4\t4\n0\tc\t4\tA **\tcell A A\n', 'cell needs one record type'),
    ('cell type', 'family\tt\nrecord\tA\t4\t4\n0\tc\t4\tB **\tcell B\n', "unknown type 'B'"),
    ('no family', 'record\tA\t4\t4\n0\tx\t4\tu32\tu32\n', 'first row must be the family row'),
    ('bad number', 'family\tt\nrecord\tA\tfour\t4\n', "not a number: 'four'"),
]


def run(files, out):
    return subprocess.run([sys.executable, GEN, '--out', out, '--chunks', '2'] + files,
                          capture_output=True, text=True)


class GenRecordsTest(unittest.TestCase):
    def test_rejects_malformed_layouts(self):
        with tempfile.TemporaryDirectory() as tmp:
            for name, text, message in BAD:
                with self.subTest(name):
                    path = os.path.join(tmp, 'bad.tsv')
                    with open(path, 'w') as f:
                        f.write(text)
                    r = run([path], os.path.join(tmp, 'out'))
                    self.assertEqual(r.returncode, 1, r.stderr)
                    self.assertIn(message, r.stderr)
                    self.assertTrue(r.stderr.startswith('gen_records: '), r.stderr)

    def test_accepts_good_layout(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, 'good.tsv')
            with open(path, 'w') as f:
                f.write(GOOD)
            r = run([path], tmp)
            self.assertEqual(r.returncode, 0, r.stderr)
            with open(os.path.join(tmp, 'quorl_types', 'gen', 'records.hpp')) as f:
                header = f.read()
            self.assertIn('struct A {\n  std::uint32_t x;\n  float y;\n};', header)
            self.assertTrue(os.path.exists(os.path.join(tmp, 'records_1.cpp')))

    def test_repository_layouts_are_valid(self):
        with tempfile.TemporaryDirectory() as tmp:
            r = run(LAYOUTS, tmp)
            self.assertEqual(r.returncode, 0, r.stderr)


if __name__ == '__main__':
    unittest.main()
