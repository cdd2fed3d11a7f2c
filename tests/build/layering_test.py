#!/usr/bin/env python3
"""The layering check fails on each kind of edge the table does not allow, naming the file and line, and
passes the tree it was given untouched. Runs on a copy of app/."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
CHECK = os.path.join(ROOT, 'tools', 'structure', 'layering.py')


def run(root):
    result = subprocess.run([sys.executable, CHECK, '--root', root], capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


def append(path, text):
    with open(path, encoding='utf-8') as f:
        lines = f.read().splitlines()
    with open(path, 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines + [text]) + '\n')
    return len(lines) + 1


def first_source(root, folder, suffix='.cpp'):
    return sorted(n for n in os.listdir(os.path.join(root, 'app', folder)) if n.endswith(suffix))[0]


def seam_header(root):
    """A folder with a seam line, one of its seam headers, one of its other headers, and a folder allowed
    only its seam."""
    table = {}
    with open(os.path.join(root, 'app', 'layering.txt'), encoding='utf-8') as f:
        for line in f:
            text = line.split('#', 1)[0].split()
            if len(text) >= 2:
                table.setdefault(text[0], {})[text[1].rstrip(':')] = text[2:]
    for lower, allowed in sorted(table.get('include', {}).items()):
        for item in allowed:
            if item.endswith(':seam'):
                folder = item[:-len(':seam')]
                seams = table['seam'][folder]
                others = sorted(n for n in os.listdir(os.path.join(root, 'app', folder))
                                if n.endswith('.h') and n not in seams)
                if others:
                    return lower, folder, seams[0], others[0]
    return None


class LayeringCheck(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix='layering-')
        shutil.copytree(os.path.join(ROOT, 'app'), os.path.join(self.tmp, 'app'))

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def path(self, *parts):
        return os.path.join(self.tmp, 'app', *parts)

    def test_the_tree_as_it_stands_passes(self):
        code, out = run(self.tmp)
        self.assertEqual(code, 0, out)

    def test_each_planted_edge_fails_with_its_file_and_line(self):
        widgets_cpp = first_source(self.tmp, 'widgets')
        settings_cpp = first_source(self.tmp, 'settings')
        shell_header = first_source(self.tmp, 'shell', '.h')
        settings_header = first_source(self.tmp, 'settings', '.h')
        cases = [
            # (what, file under app/, planted line, text the failure must carry)
            ('an upward include', ('settings', settings_cpp), f'#include "shell/{shell_header}"',
             'may not include app/shell'),
            ('a bare include of another folder', ('widgets', widgets_cpp), f'#include "{shell_header}"',
             'names no folder'),
            ('an own-folder include in folder form', ('settings', settings_cpp),
             f'#include "settings/{settings_header}"', 'include it bare'),
            ('an upward link', ('settings', 'CMakeLists.txt'), 'target_link_libraries(kxsettings PUBLIC kxshell)',
             'kxsettings may not link kxshell'),
        ]
        for what, where, text, expected in cases:
            with self.subTest(what):
                path = self.path(*where)
                with open(path, encoding='utf-8') as f:
                    before = f.read()
                line = append(path, text)
                code, out = run(self.tmp)
                with open(path, 'w', encoding='utf-8') as f:
                    f.write(before)
                self.assertEqual(code, 1, out)
                self.assertIn(f'app/{where[0]}/{where[1]}:{line}: ', out)
                self.assertIn(expected, out)

    def test_an_upward_link_that_closes_a_cycle_is_named_as_one(self):
        append(self.path('settings', 'CMakeLists.txt'), 'target_link_libraries(kxsettings PUBLIC kxshell)')
        with open(self.path('layering.txt'), encoding='utf-8') as f:
            table = f.read()
        # Allowed by the table, the link is still a cycle.
        table = table.replace('link kxsettings:', 'link kxsettings: kxshell', 1)
        with open(self.path('layering.txt'), 'w', encoding='utf-8') as f:
            f.write(table)
        code, out = run(self.tmp)
        self.assertEqual(code, 1, out)
        self.assertIn('link in a cycle', out)
        self.assertIn('kxshell', out.split('link in a cycle', 1)[1])

    def test_a_seam_folder_is_reached_only_through_its_seam_headers(self):
        found = seam_header(self.tmp)
        self.assertIsNotNone(found, 'the table names no seam-only edge')
        lower, folder, seam, other = found
        source = first_source(self.tmp, lower)
        append(self.path(lower, source), f'#include "{folder}/{seam}"')
        code, out = run(self.tmp)
        self.assertEqual(code, 0, out)
        line = append(self.path(lower, source), f'#include "{folder}/{other}"')
        code, out = run(self.tmp)
        self.assertEqual(code, 1, out)
        self.assertIn(f'app/{lower}/{source}:{line}: ', out)
        self.assertIn('only through its seam headers', out)

    def test_a_designer_form_names_the_folder_of_its_widget(self):
        forms = sorted((d, n) for d in os.listdir(self.path()) if os.path.isdir(self.path(d))
                       for n in os.listdir(self.path(d)) if n.endswith('.ui'))
        self.assertTrue(forms)
        folder, form = forms[0]
        path = self.path(folder, form)
        with open(path, encoding='utf-8') as f:
            text = f.read()
        start = text.index('<header>') + len('<header>')
        end = text.index('</header>', start)
        header = text[start:end].split('/')[-1]
        with open(path, 'w', encoding='utf-8') as f:
            f.write(text[:start] + header + text[end:])
        code, out = run(self.tmp)
        self.assertEqual(code, 1, out)
        line = text[:start].count('\n') + 1
        self.assertIn(f'app/{folder}/{form}:{line}: ', out)
        self.assertIn('names no folder', out)


if __name__ == '__main__':
    unittest.main()
