#!/usr/bin/env python3
"""Checks every relative link of the Markdown files under a documentation folder: the file
it names exists, and so does the heading its #anchor names, by GitHub's rule for anchors
(the heading's text in lower case, punctuation dropped, each space a hyphen, a repeated
heading numbered -1, -2, ...). Says every broken link and exits 1 if there is one.
    doc_links.py FOLDER"""
import collections
import pathlib
import re
import sys

LINK = re.compile(r'\[([^\]]*)\]\(([^)\s]*)\)')
FENCE = re.compile(r'^```.*?^```$', re.S | re.M)


def anchor(heading):
    text = LINK.sub(r'\1', heading).replace('`', '').strip().lower()
    return re.sub(r'[^\w\- ]', '', text).replace(' ', '-')


def anchors(text):
    found, seen = set(), collections.Counter()
    for line in FENCE.sub('', text).split('\n'):
        heading = re.match(r'#{1,6} (.*)', line)
        if heading:
            name = anchor(heading.group(1))
            found.add('%s-%d' % (name, seen[name]) if seen[name] else name)
            seen[name] += 1
    return found


def broken_links(folder):
    for page in sorted(pathlib.Path(folder).rglob('*.md')):
        for link in LINK.finditer(FENCE.sub('', page.read_text(encoding='utf-8'))):
            url = link.group(2)
            if re.match(r'[a-z]+:', url):
                continue
            name, _, part = url.partition('#')
            target = (page.parent / name) if name else page
            if not target.is_file():
                yield '%s: %s: no such file' % (page, url)
            elif part and part not in anchors(target.read_text(encoding='utf-8')):
                yield '%s: %s: no such heading' % (page, url)


if __name__ == '__main__':
    broken = list(broken_links(sys.argv[1]))
    for line in broken:
        print(line, file=sys.stderr)
    sys.exit(1 if broken else 0)
