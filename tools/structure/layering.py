#!/usr/bin/env python3
"""Checks the application's layering against app/layering.txt, without compiling.

  layering.py [--root DIR]               include edges between app folders and link edges between app
                                         libraries, each against the table; the link graph has no cycle
  layering.py --binaries BUILD_DIR       each test binary's app libraries (from the Ninja build's link lines):
                                         fails on one that the binary's own includes do not reach
  layering.py --print-table              the table the tree has now (to start one, or to review a change)

A failure names the file and line of each edge the table does not allow.
"""
import argparse
import json
import os
import re
import shlex
import subprocess
import sys
from collections import defaultdict

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
UI_HEADER = re.compile(r'<header>([^<>]+)</header>')
SOURCES = ('.h', '.hpp', '.cpp', '.cc', '.ui')
CMAKE_COMMAND = re.compile(r'\b(add_library|target_link_libraries)\s*\(([^)]*)\)', re.S)
LINK_KEYWORDS = {'PUBLIC', 'PRIVATE', 'INTERFACE', 'LINK_PUBLIC', 'LINK_PRIVATE'}


class Problems:
    def __init__(self):
        self.lines = []

    def add(self, where, text):
        self.lines.append(f'{where}: {text}')


def app_folders(root):
    app = os.path.join(root, 'app')
    return sorted(d for d in os.listdir(app) if os.path.isdir(os.path.join(app, d)))


def read_table(path):
    """include FOLDER: FOLDER [FOLDER:Header.h ...]; link TARGET: TARGET ...; seam FOLDER: Header.h ..."""
    table = {'include': defaultdict(set), 'seam': defaultdict(set), 'link': defaultdict(set), 'interface': set()}
    with open(path, encoding='utf-8') as f:
        for number, raw in enumerate(f, 1):
            text = raw.split('#', 1)[0].strip()
            if not text:
                continue
            m = re.match(r'(include|link|seam)\s+([\w./-]+)\s*:\s*(.*)$', text)
            if not m:
                sys.exit(f'{path}:{number}: not "include|link|seam NAME: ..."')
            kind, name, rest = m.groups()
            for item in rest.split():
                if kind == 'link' and item.endswith('*'):
                    item = item[:-1]
                    table['interface'].add(item)
                table[kind][name].add(item)
    return table


def includes(root):
    """(folder, file, line, included folder or None, header) for every quoted include of app/."""
    folders = set(app_folders(root))
    owner = {}
    for folder in folders:
        for name in os.listdir(os.path.join(root, 'app', folder)):
            if name.endswith(('.h', '.hpp')):
                owner.setdefault(name, folder)
    found = []
    for dirpath, dirnames, filenames in os.walk(os.path.join(root, 'app')):
        dirnames.sort()
        rel = os.path.relpath(dirpath, os.path.join(root, 'app'))
        here = None if rel == '.' else rel.split(os.sep)[0]
        for name in sorted(filenames):
            if not name.endswith(SOURCES):
                continue
            path = os.path.join(dirpath, name)
            shown = os.path.relpath(path, root)
            pattern = UI_HEADER if name.endswith('.ui') else INCLUDE
            with open(path, encoding='utf-8', errors='replace') as f:
                for number, line in enumerate(f, 1):
                    m = pattern.search(line) if name.endswith('.ui') else pattern.match(line)
                    if not m:
                        continue
                    target = m.group(1)
                    if '/' in target:
                        top, header = target.split('/', 1)
                        if top in folders:
                            found.append((here, shown, number, top, header, name.endswith('.ui')))
                    elif target in owner and not os.path.exists(os.path.join(dirpath, target)):
                        found.append((here, shown, number, None, target, name.endswith('.ui')))
                    elif target in owner and name.endswith('.ui'):
                        found.append((here, shown, number, None, target, True))
    return found


def cmake_targets(root):
    """App targets: name -> (kind, file, line); link edges: (from, to, file, line)."""
    targets, edges = {}, []
    for dirpath, dirnames, filenames in os.walk(os.path.join(root, 'app')):
        dirnames.sort()
        if 'CMakeLists.txt' not in filenames:
            continue
        path = os.path.join(dirpath, 'CMakeLists.txt')
        shown = os.path.relpath(path, root)
        with open(path, encoding='utf-8') as f:
            text = f.read()
        code = re.sub(r'#[^\n]*', lambda m: ' ' * len(m.group(0)), text)
        for m in CMAKE_COMMAND.finditer(code):
            words = m.group(2).split()
            line = text.count('\n', 0, m.start()) + 1
            if not words:
                continue
            if m.group(1) == 'add_library':
                kind = 'interface' if 'INTERFACE' in words[1:2] else 'library'
                targets[words[0]] = (kind, shown, line)
            else:
                for word in words[1:]:
                    if word not in LINK_KEYWORDS:
                        edges.append((words[0], word, shown, line))
    app_edges = [e for e in edges if e[0] in targets and e[1] in targets]
    return targets, app_edges


def find_cycle(graph):
    state, stack = {}, []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == 1:
                return stack[stack.index(nxt):] + [nxt]
            if nxt not in state:
                cycle = visit(nxt)
                if cycle:
                    return cycle
        stack.pop()
        state[node] = 2
        return None

    for node in sorted(graph):
        if node not in state:
            cycle = visit(node)
            if cycle:
                return cycle
    return None


def check(root, table_path):
    table = read_table(table_path)
    problems = Problems()
    found = includes(root)
    for here, shown, number, top, header, is_form in found:
        if top is None:
            what = 'a Designer form\'s header' if is_form else 'an include'
            problems.add(f'{shown}:{number}', f'{what} of "{header}" from another app folder names no folder')
            continue
        if here == top:
            if not is_form:
                problems.add(f'{shown}:{number}', f'"{top}/{header}" is in this file\'s own folder: include it bare')
            continue
        if here is None:  # the program's own files sit above every folder
            continue
        # A file may have a line of its own (FOLDER/FILE), for a library that sits in a folder below its
        # place in the layering.
        allowed = table['include'].get(here, set()) | table['include'].get(
            f'{here}/{os.path.basename(shown)}', set())
        if top in allowed:
            continue
        if f'{top}:{header}' in allowed or (f'{top}:seam' in allowed and header in table['seam'].get(top, ())):
            continue
        if f'{top}:seam' in allowed:
            problems.add(f'{shown}:{number}', f'app/{here} reaches app/{top} only through its seam headers; '
                                              f'"{header}" is not one (app/layering.txt "seam {top}")')
        else:
            problems.add(f'{shown}:{number}', f'app/{here} may not include app/{top} ("{top}/{header}"); '
                                              f'allowed: {" ".join(sorted(allowed)) or "none"}')

    targets, edges = cmake_targets(root)
    graph = defaultdict(set)
    for source, target, shown, line in edges:
        graph[source].add(target)
        if target not in table['link'].get(source, set()):
            problems.add(f'{shown}:{line}', f'{source} may not link {target}; allowed: '
                                            f'{" ".join(sorted(table["link"].get(source, ()))) or "none"}')
    for name, (kind, shown, line) in sorted(targets.items()):
        marked = name in table['interface']
        if kind == 'interface' and not marked and any(name in v for v in table['link'].values()):
            problems.add(f'{shown}:{line}', f'{name} is a seam (INTERFACE): mark it {name}* in app/layering.txt')
        if kind != 'interface' and marked:
            problems.add(f'{shown}:{line}', f'{name} is marked a seam in app/layering.txt but is a library')
    cycle = find_cycle(graph)
    if cycle:
        problems.add('app', 'the app libraries link in a cycle: ' + ' -> '.join(cycle))
    return problems.lines


def print_table(root):
    found = includes(root)
    edges = defaultdict(set)
    for here, _, _, top, _, _ in found:
        if here and top and top != here:
            edges[here].add(top)
    for folder in app_folders(root):
        print(f'include {folder}: {" ".join(sorted(edges.get(folder, ())))}'.rstrip())
    targets, links = cmake_targets(root)
    graph = defaultdict(set)
    for source, target, _, _ in links:
        graph[source].add(target + ('*' if targets[target][0] == 'interface' else ''))
    for name in sorted(targets):
        print(f'link {name}: {" ".join(sorted(graph.get(name, ())))}'.rstrip())


# ---- the binaries' app libraries ----------------------------------------------------------------------

def ninja_link_lines(build):
    """test executable -> its app archives, and archive name -> library name, from build.ninja."""
    with open(os.path.join(build, 'build.ninja'), encoding='utf-8') as f:
        text = f.read()
    links = {}
    for block in re.finditer(r'^build (\S+)[^:\n]*: CXX_EXECUTABLE_LINKER\S* (.*?)\n((?:  \S.*\n)*)', text, re.M):
        output = block.group(1)
        if not output.startswith('tests/'):
            continue
        libs = re.search(r'^  LINK_LIBRARIES = (.*)$', block.group(3), re.M)
        archives = []
        for word in shlex.split(libs.group(1)) if libs else []:
            m = re.match(r'(?:.*/)?app/(?:[^ ]*/)?lib(kx\w+)\.a$', word)
            if m and m.group(1) not in archives:
                archives.append(m.group(1))
        objects = block.group(2).split('||')[0].split('|')[0].split()
        links[output] = (archives, [o for o in objects if o.endswith('.o')])
    return links


def header_deps(build, ninja):
    """object -> the app headers its compile read, from Ninja's dependency log (the build must have run)."""
    out = subprocess.run([ninja, '-C', build, '-t', 'deps'], check=True, capture_output=True, text=True).stdout
    deps, current = {}, None
    for line in out.splitlines():
        if line and not line.startswith(' '):
            current = line.split(':', 1)[0]
            deps[current] = set()
        elif current and line.strip():
            path = os.path.normpath(os.path.join(build, line.strip()))
            deps[current].add(path)
    return deps


def library_of_headers(root, build):
    """header path -> the app library that compiles its source or runs moc on it, from build.ninja and the
    libraries' moc settings (never from leftovers of an earlier configuration in the build folder)."""
    targets, _ = cmake_targets(root)
    with open(os.path.join(build, 'build.ninja'), encoding='utf-8') as f:
        text = f.read()
    owner = {}
    for m in re.finditer(r'^build \S+\.o: CXX_COMPILER__(kx\w+?)_\w+ (\S+)', text, re.M):
        library, source = m.groups()
        if library in targets and source.startswith(os.path.join(root, 'app') + os.sep):
            owner.setdefault(os.path.splitext(source)[0] + '.h', library)
    for library, (kind, cmake_file, _) in targets.items():
        folder = os.path.join(build, os.path.dirname(cmake_file))
        info = os.path.join(folder, 'CMakeFiles', f'{library}_autogen.dir', 'AutogenInfo.json')
        if kind != 'interface' and os.path.exists(info):
            with open(info, encoding='utf-8') as f:
                for header in json.load(f).get('HEADERS', []):
                    owner.setdefault(header[0], library)
    return owner


def library_graph(root):
    _, edges = cmake_targets(root)
    graph = defaultdict(set)
    for source, target, _, _ in edges:
        graph[source].add(target)
    return graph


def closure(graph, start):
    seen, todo = set(), list(start)
    while todo:
        node = todo.pop()
        if node in seen:
            continue
        seen.add(node)
        todo.extend(graph.get(node, ()))
    return seen


def binaries(root, build, ninja):
    links = ninja_link_lines(build)
    owner = library_of_headers(root, build)
    graph = library_graph(root)
    deps = header_deps(build, ninja)
    app = os.path.join(root, 'app') + os.sep
    failed = []
    for output in sorted(links):
        archives, objects = links[output]
        if not archives:
            continue
        headers = {p for obj in objects for p in deps.get(obj, ()) if p.startswith(app)}
        direct = {owner[h] for h in headers if h in owner}
        needed = closure(graph, direct) | direct
        extra = [a for a in archives if a not in needed]
        status = 'ok' if not extra else 'links what it does not use: ' + ' '.join(extra)
        print(f'{output}: {len(archives)} app libraries ({" ".join(archives)}) {status}')
        if extra:
            failed.append(output)
    return failed


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--root', default=os.path.normpath(os.path.join(os.path.dirname(__file__), '..', '..')))
    parser.add_argument('--table', help='default: ROOT/app/layering.txt')
    parser.add_argument('--binaries', metavar='BUILD_DIR')
    parser.add_argument('--ninja', default='ninja')
    parser.add_argument('--print-table', action='store_true')
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    table = args.table or os.path.join(root, 'app', 'layering.txt')
    checks = [(os.path.join(root, 'app'), 'no app/ folder under --root')]
    if args.binaries:
        checks.append((os.path.join(args.binaries, 'build.ninja'), 'not a Ninja build folder (no build.ninja)'))
    elif not args.print_table:
        checks.append((table, 'no layering table'))
    for path, what in checks:
        if not os.path.exists(path):
            print(f'layering.py: {what}: {path}', file=sys.stderr)
            return 2
    if args.print_table:
        print_table(root)
        return 0
    if args.binaries:
        failed = binaries(root, os.path.abspath(args.binaries), args.ninja)
        if failed:
            print(f'{len(failed)} test binaries link app libraries their sources do not reach', file=sys.stderr)
        return 1 if failed else 0
    problems = check(root, table)
    for line in problems:
        print(line, file=sys.stderr)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
