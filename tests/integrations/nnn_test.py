#!/usr/bin/env python3
# nnn with the siftkit plug-in from integrations/nnn, in a real terminal:
# the plug-in asks for a filter and nnn lists the matching entries (of the
# directory, or of the tree below it with "-r "). nnn's list is a directory
# of links to the entries; the test reads the links, so a name that nnn
# cannot draw (a newline in it) is still checked exactly. Filters full of
# shell characters reach siftkit-host untouched: nnn lists what the host
# matches for them, and no file appears.
# Usage: nnn_test.py BUILD_BIN_DIR
import os

from terminal import (INJECTION_NAMES, INJECTIONS, Failure, Terminal, bait_dir, copy_host, files_below,
                      host_matches, install_file, make_box, require, run, scratch_dir, stray_files)

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PLUGIN = os.path.join(SOURCE, 'integrations', 'nnn', 'siftkit')

FILES = ['report.txt', 'repo-notes.md', 'rapt.txt', 'data.tmp', '北京.txt', 'line\nbreak.txt',
         'say "hi" now.txt', os.path.join('sub', 'rep.c')] + INJECTION_NAMES

# What is typed at the plug-in's prompt -> the entries nnn lists (relative
# to the fixture directory; None: nothing is listed, the plug-in says so).
CASES = [
    ('rep', ['repo-notes.md', 'report.txt']),
    ('-r rep', ['repo-notes.md', 'report.txt', 'sub/rep.c']),
    ('**rpt', ['rapt.txt', 'repo-notes.md', 'report.txt']),
    ('break', ['line\nbreak.txt']),
    ('hi', ['say "hi" now.txt']),
    ('bj', ['北京.txt']),                   # Pinyin initials, on in the siftkit.ini
    ('*', [f for f in FILES if '/' not in f] + ['sub']),  # ".." matches too, and is left out
    ('zzz', None),
]


def listed(directory):
    """The paths the links below DIRECTORY point to."""
    found = []
    for root, dirs, files in os.walk(directory):
        for name in dirs + files:
            path = os.path.join(root, name)
            if os.path.islink(path):
                found.append(os.readlink(path))
    return sorted(found)


def main():
    nnn = require('nnn')
    with scratch_dir() as scratch:
        box = make_box(scratch, FILES, ['sub'])
        host = copy_host(scratch)
        install_file(PLUGIN, os.path.join(scratch, 'config', 'nnn', 'plugins'))
        env = {'NNN_PLUG': 's:siftkit',
               'PATH': os.pathsep.join([bait_dir(scratch), os.environ.get('PATH', '')]),
               'SIFTKIT_HOST': host,
               'XDG_CONFIG_HOME': os.path.join(scratch, 'config')}
        with Terminal('%s %s' % (nnn, box), scratch, env, width=120, height=30) as term:
            term.wait_for(lambda s: s.splitlines()[0].endswith(box), 'nnn in the fixture directory')
            cases = CASES + [(text, host_matches(host, text, box) or None) for text in INJECTIONS]
            box_before = files_below(box)
            for typed, expected in cases:
                appeared = stray_files(scratch, box, box_before)
                if appeared:
                    raise Failure('the filter before %r made %s' % (typed, appeared))
                term.keys('\\;', 's')  # ; runs a plug-in by its key
                term.wait_for_text('siftkit filter:')
                term.text(typed)
                term.keys('Enter')
                if expected is None:
                    term.wait_for_text('siftkit: nothing matches ' + typed)
                    term.keys('Enter')
                    term.wait_for(lambda s: s.splitlines()[0].endswith(box), 'nnn back in the fixture directory')
                    continue
                want = sorted(os.path.join(box, e) for e in expected)
                # nnn shows its list as a directory of its own, named in the
                # first line.
                screen = term.wait_for(
                    lambda s: not s.splitlines()[0].endswith(box) and ' /' in s.splitlines()[0],
                    'nnn listing the matches of %r' % typed)
                directory = screen.splitlines()[0].split(' /', 1)[1].rstrip()
                got = listed('/' + directory)
                if got != want:
                    raise Failure('nnn lists %r for %r, not %r:\n%s' % (got, typed, want, screen))
                term.keys('@')  # back to the start directory
                term.wait_for(lambda s: s.splitlines()[0].endswith(box), 'nnn back in the fixture directory')
            appeared = stray_files(scratch, box, box_before)
            if appeared:
                raise Failure('the filters made %s' % appeared)


if __name__ == '__main__':
    run(main)
