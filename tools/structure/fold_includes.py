#!/usr/bin/env python3
"""Rewrites bare includes of application headers into folder form.

app/ is the one include root of the application: an include that reaches another app folder names it
("playback/KXPlaybackPage.h"); an include of a header in the including file's own folder stays bare.
Files outside app/ (tests, benches, fuzzers, tools) and Designer forms' custom widget headers always name the
folder.
Run from the checkout's root; prints each file it changed.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^(\s*#\s*include\s+)"([^"/]+)"', re.M)
# uic writes its includes into a generated folder, where no header is "the same folder's".
UI_HEADER = re.compile(r'(<header>)([^<>/]+)(</header>)')
SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc', '.c', '.mm', '.ui')
TREES = ('app', 'tests', 'bench', 'fuzz', 'tools')


def app_headers(root):
    owner = {}
    for folder in sorted(os.listdir(os.path.join(root, 'app'))):
        path = os.path.join(root, 'app', folder)
        if not os.path.isdir(path):
            continue
        for name in os.listdir(path):
            if name.endswith(('.h', '.hpp')):
                if name in owner:
                    sys.exit(f'{name} is in app/{owner[name]} and app/{folder}: folder form would be ambiguous')
                owner[name] = folder
    return owner


def elsewhere(root):
    names = set()
    for tree in ('sdk', 'platform', 'tests', 'tools', 'bench', 'fuzz'):
        for _, _, filenames in os.walk(os.path.join(root, tree)):
            names.update(n for n in filenames if n.endswith(('.h', '.hpp')))
    return names


def fold(root='.'):
    owner = app_headers(root)
    # A name an SDK layer or a test folder also has is left to the including file's own include path outside app/.
    shared = elsewhere(root)
    changed = []
    for tree in TREES:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, tree)):
            dirnames[:] = [d for d in dirnames if not d.startswith(('.', 'build'))]
            for name in filenames:
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(dirpath, name)
                here = os.path.normpath(os.path.relpath(dirpath, root))
                with open(path, encoding='utf-8', errors='surrogateescape') as f:
                    text = f.read()

                def repl(m):
                    header = m.group(2)
                    folder = owner.get(header)
                    if folder is None or os.path.exists(os.path.join(dirpath, header)):
                        return m.group(0)
                    if here == os.path.join('app', folder):
                        return m.group(0)
                    if header in shared and not here.startswith('app'):
                        return m.group(0)
                    return f'{m.group(1)}"{folder}/{header}"'

                def repl_ui(m):
                    folder = owner.get(m.group(2))
                    return m.group(0) if folder is None else f'{m.group(1)}{folder}/{m.group(2)}{m.group(3)}'

                new = UI_HEADER.sub(repl_ui, text) if name.endswith('.ui') else INCLUDE.sub(repl, text)
                if new != text:
                    with open(path, 'w', encoding='utf-8', errors='surrogateescape') as f:
                        f.write(new)
                    changed.append(path)
    return changed


if __name__ == '__main__':
    usage = __doc__.strip() + '\n\nusage: fold_includes.py [CHECKOUT_ROOT]'
    if sys.argv[1:] in (['-h'], ['--help']):
        print(usage)
        sys.exit(0)
    if len(sys.argv) > 2 or (len(sys.argv) == 2 and sys.argv[1].startswith('-')):
        print(usage, file=sys.stderr)
        sys.exit(2)
    root = sys.argv[1] if len(sys.argv) > 1 else '.'
    if not os.path.isdir(os.path.join(root, 'app')):
        sys.exit(f'fold_includes.py: no app/ folder under {root}: run it from the checkout\'s root')
    for path in fold(root):
        print(path)
