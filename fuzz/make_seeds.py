#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets from the unit tests' fixtures:
every brace list of string literals in a reader's test file becomes one
input (lines joined, or arguments NUL-separated), and so does every single
literal. Run from the source tree; files are named by their content's hash,
so running it again adds only what is new. Answers taken from the simulator
are added by hand (fuzz/README.md).

  make_seeds.py [--report REPORT]

With --report, the viewer's seeds are cut from a report orvex wrote: its
opening lines before the first banner, then runs of whole sections of at
most a few kilobytes, each behind those opening lines, and the report whole."""
import hashlib
import os
import re
import sys

LITERAL = r'"(?:[^"\\\n]|\\.)*"'
STRING = rf'{LITERAL}(?:\s*{LITERAL})*'
LIST = rf'\{{\s*{STRING}(?:\s*,\s*{STRING})*\s*,?\s*\}}'
ESCAPES = {'n': '\n', 't': '\t', 'r': '\r', '"': '"', '\\': '\\', '0': '\0', "'": "'"}


def unescape(literal):
    out, i, body = [], 0, literal[1:-1]
    while i < len(body):
        c = body[i]
        if c == '\\' and i + 1 < len(body):
            n = body[i + 1]
            if n == 'x':
                digits = re.match(r'[0-9a-fA-F]+', body[i + 2:]).group(0)
                out.append(chr(int(digits, 16)))
                i += 2 + len(digits)
                continue
            out.append(ESCAPES.get(n, n))
            i += 2
            continue
        out.append(c)
        i += 1
    return ''.join(out)


def strings_of(text):
    return ''.join(unescape(m) for m in re.findall(LITERAL, text))


def fixtures(path):
    source = open(path, encoding='utf-8').read()
    source = re.sub(r'//[^\n]*', '', source)
    lists = [[strings_of(s) for s in re.findall(STRING, m)] for m in re.findall(LIST, source)]
    singles = [strings_of(m) for m in re.findall(STRING, source)]
    return lists, singles


def write(folder, data):
    os.makedirs(folder, exist_ok=True)
    name = hashlib.sha1(data).hexdigest()[:16]
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


def as_bytes(text):
    return text.encode('latin-1', errors='replace')


# target: (test files, how a list becomes one input, prefix bytes)
TARGETS = {
    'command_line': (['command_line_test.cpp'], '\0', ['']),
    'release': (['release_test.cpp', 'probe_test.cpp'], '\n', ['\0', '\1']),
    'licence': (['services_test.cpp'], '', ['\0', '\1']),
    'processors': (['services_test.cpp'], '', ['']),
    'safe_volume': (['services_test.cpp'], '', ['']),
    'tanvel': (['tanvels_test.cpp'], '', ['']),
    'tanvel_path': (['tanvels_test.cpp'], '', ['tv1\ntv2\n\0']),
    'interface': (['interfaces_test.cpp'], '', ['']),
    'listing_name': (['profile_trace_test.cpp', 'logs_capture_test.cpp', 'safe_names_test.cpp'], None, ['']),
    'stats_dump': (['stats_dump_reformatter_test.cpp'], '', ['']),
    'masking': (['masking_test.cpp'], '\0', ['']),
}


def report_seeds(root, report):
    data = open(report, 'rb').read()
    folder = os.path.join(root, 'corpus', 'view_report')
    lines = data.splitlines(keepends=True)
    first = next((i for i, line in enumerate(lines) if line.startswith(b'=-=-=-=-=-= ')), len(lines))
    opening = b''.join(lines[:first])
    write(folder, opening)
    write(folder, data)
    piece = b''
    for line in lines[first:]:
        if line.startswith(b'=-=-=-=-=-= ') and len(piece) > 6000:
            write(folder, opening + piece)
            piece = b''
        piece += line
    if piece:
        write(folder, opening + piece)


def main():
    root = os.path.dirname(os.path.abspath(__file__))
    if len(sys.argv) == 3 and sys.argv[1] == '--report':
        report_seeds(root, sys.argv[2])
        return 0
    tests = os.path.join(root, '..', 'tests', 'unit')
    for target, (files, joiner, prefixes) in TARGETS.items():
        folder = os.path.join(root, 'corpus', target)
        for file in files:
            lists, singles = fixtures(os.path.join(tests, file))
            inputs = list(singles)
            if joiner is not None:
                inputs += [joiner.join(items) for items in lists]
            for text in inputs:
                if not text or len(text) > 4096:
                    continue
                for prefix in prefixes:
                    write(folder, as_bytes(prefix + text))
    return 0


if __name__ == '__main__':
    sys.exit(main())
