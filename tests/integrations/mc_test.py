#!/usr/bin/env python3
# Midnight Commander's External panelize with the siftkit entries from
# integrations/mc, in a real terminal: sift-list asks for the filter, and the
# panel shows the matching entries, of the directory or of the tree below it.
# Filters full of shell characters reach siftkit-host untouched: the panel
# shows what the host matches for them, and no file appears.
# Usage: mc_test.py BUILD_BIN_DIR
import os

from terminal import (INJECTION_NAMES, INJECTIONS, Failure, Terminal, bait_dir, copy_host, files_below,
                      host_matches, stray_files, install_file, make_box, require, run, scratch_dir)

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MC_DIR = os.path.join(SOURCE, 'integrations', 'mc')

FILES = ['report.txt', 'repo-notes.md', 'rapt.txt', 'data.tmp', '北京.txt', 'line\nbreak.txt',
         os.path.join('sub', 'rep.c')] + INJECTION_NAMES
# What the panel may show; a name with a newline cannot be one line of it.
SHOWN = ['report.txt', 'repo-notes.md', 'rapt.txt', 'data.tmp', '北京.txt', 'sub', 'rep.c',
         'break', 'line'] + INJECTION_NAMES

ENTRIES = ['sift-list', 'sift-list -r']  # the commands of integrations/mc/ini

# (panelize entry, what is typed at the prompt) -> the names the panel shows
CASES = [
    ('sift-list', 'rep', ['repo-notes.md', 'report.txt']),
    ('sift-list', '**rpt', ['rapt.txt', 'repo-notes.md', 'report.txt']),
    ('sift-list', 'bj', ['北京.txt']),                  # Pinyin initials, on in the siftkit.ini
    ('sift-list -r', 'rep', ['rep.c', 'repo-notes.md', 'report.txt', 'sub']),  # ./sub/rep.c
    ('sift-list', 'break', []),                          # only the name with a newline matches
]


def left_panel(screen):
    """The names in the left panel, below its column titles."""
    shown = set()
    for line in screen.splitlines()[3:-4]:
        if not line.startswith('│'):
            continue
        cell = line[1:].split('│', 1)[0]
        shown.update(n for n in SHOWN if n in cell)
    return sorted(shown)


def main():
    mc = require('mc')
    with scratch_dir() as scratch:
        box = make_box(scratch, FILES, ['sub'])
        host = copy_host(scratch)
        install_file(os.path.join(MC_DIR, 'ini'), os.path.join(scratch, 'config', 'mc'))
        env = {'PATH': os.pathsep.join([bait_dir(scratch), MC_DIR, os.environ.get('PATH', '')]),
               'SIFTKIT_HOST': host,
               'XDG_CONFIG_HOME': os.path.join(scratch, 'config'),
               'XDG_DATA_HOME': os.path.join(scratch, 'data'),
               'XDG_CACHE_HOME': os.path.join(scratch, 'cache')}
        # The injections: the panel shows what siftkit-host matches for the
        # text as typed (files named a.txt and it's.md give them something).
        cases = CASES + [('sift-list', text, [n for n in host_matches(host, text, box) if n in SHOWN])
                         for text in INJECTIONS]
        before = files_below(box)
        # -u: no subshell; the left panel is the fixture directory.
        with Terminal('%s -u %s %s' % (mc, box, scratch), scratch, env, width=120, height=30) as term:
            term.wait_for(lambda s: 'report.txt' in s and '10Quit' in s, 'mc started')
            for entry, typed, expected in cases:
                term.keys('C-x', '!')
                term.wait_for_text('External panelize')
                # The entries follow "Other command" in the order of the ini
                # file; the chosen one's command shows in the command line.
                term.keys('Home', *['Down'] * (1 + ENTRIES.index(entry)))
                term.wait_for(lambda s: any(l.split('│')[2].replace('[^]', '').strip() == entry
                                            for l in s.splitlines() if l.count('│') > 3 and ' sift-list' in l),
                              'the command %r' % entry)
                term.keys('Enter')
                term.wait_for_text('siftkit filter:')
                term.text(typed)
                term.keys('Enter')
                term.wait_for(lambda s: 'Panelize' in s.splitlines()[1] and left_panel(s) == sorted(expected),
                              'the panel after %s, %r: %s' % (entry, typed, sorted(expected)))
                appeared = stray_files(scratch, box, before)
                if appeared:
                    raise Failure('%r made %s' % (typed, sorted(appeared)))
            # Ctrl-C at the question cancels: the question is gone, the
            # terminal is mc's again, and the next filter works.
            term.keys('C-x', '!')
            term.wait_for_text('External panelize')
            term.keys('Home', 'Down', 'Enter')
            term.wait_for_text('siftkit filter:')
            term.text('re')
            term.keys('C-c')
            term.wait_for(lambda s: 'siftkit filter:' not in s and '10Quit' in s, 'the question gone after Ctrl-C')
            term.keys('C-x', '!')
            term.wait_for_text('External panelize')
            term.keys('Home', 'Down', 'Enter')
            term.wait_for_text('siftkit filter:')
            term.text('rep')
            term.keys('Enter')
            term.wait_for(lambda s: left_panel(s) == ['repo-notes.md', 'report.txt'] and 'siftkit filter:' not in s,
                          'the panel after Ctrl-C and rep')


if __name__ == '__main__':
    run(main)
