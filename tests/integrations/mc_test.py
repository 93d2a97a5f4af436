#!/usr/bin/env python3
# Midnight Commander's External panelize with the siftkit entry from
# integrations/mc, in a real terminal: the panel shows the matching entries,
# of the directory or of the tree below it.
# Usage: mc_test.py BUILD_BIN_DIR
import os

from terminal import Failure, Terminal, copy_host, install_file, make_box, require, run, scratch_dir

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MC_DIR = os.path.join(SOURCE, 'integrations', 'mc')

FILES = ['report.txt', 'repo-notes.md', 'rapt.txt', 'data.tmp', '北京.txt', 'line\nbreak.txt',
         os.path.join('sub', 'rep.c')]
# What the panel may show; a name with a newline cannot be one line of it.
SHOWN = ['report.txt', 'repo-notes.md', 'rapt.txt', 'data.tmp', '北京.txt', 'sub', 'rep.c',
         'break', 'line']

# The arguments typed after sift-list -> the names the panel shows.
CASES = [
    ('rep', ['repo-notes.md', 'report.txt']),
    ('**rpt', ['rapt.txt', 'repo-notes.md', 'report.txt']),
    ('bj', ['北京.txt']),                  # Pinyin initials, on in the siftkit.ini
    ('-r rep', ['rep.c', 'repo-notes.md', 'report.txt', 'sub']),  # ./sub/rep.c
    ('break', []),                          # only the name with a newline matches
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
        env = {'PATH': MC_DIR + os.pathsep + os.environ.get('PATH', ''),
               'SIFTKIT_HOST': host,
               'XDG_CONFIG_HOME': os.path.join(scratch, 'config'),
               'XDG_DATA_HOME': os.path.join(scratch, 'data'),
               'XDG_CACHE_HOME': os.path.join(scratch, 'cache')}
        # -u: no subshell; the left panel is the fixture directory.
        with Terminal('%s -u %s %s' % (mc, box, scratch), scratch, env, width=120, height=30) as term:
            term.wait_for(lambda s: 'report.txt' in s and '10Quit' in s, 'mc started')
            for args, expected in CASES:
                term.keys('C-x', '!')
                term.wait_for_text('External panelize')
                # The siftkit entry puts "sift-list rep" into the command line,
                # where the filter is edited.
                term.keys('Down')
                term.wait_for_text('sift-list rep')
                term.keys('Tab', 'Home', 'C-k')
                term.text('sift-list ' + args)
                term.keys('Enter')
                term.wait_for(lambda s: 'Panelize' in s.splitlines()[1] and left_panel(s) == sorted(expected),
                              'the panel after sift-list %s: %s' % (args, sorted(expected)))


if __name__ == '__main__':
    run(main)
