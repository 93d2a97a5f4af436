#!/usr/bin/env python3
# ranger with the siftkit plug-in, in a real terminal: the listing follows the
# filter as it is typed, also when the directory changes between keystrokes
# and when ranger's other filters, its sort order or the hidden entries'
# setting change between two filters, Esc brings every entry back, Enter
# keeps the filter (and it still filters what a reload brings), and a library
# that cannot be loaded is one line in the status bar. Filters full of shell characters reach the library
# untouched: the listing is what siftkit-host matches for them, and no file
# appears.
# Usage: ranger_test.py BUILD_BIN_DIR
import os

from terminal import (INJECTION_NAMES, INJECTIONS, Failure, Terminal, copy_host, copy_library, files_below,
                      host_matches, make_box, require, run, scratch_dir, stray_files)

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PLUGIN = os.path.join(SOURCE, 'integrations', 'ranger', 'sift.py')

# ranger's names are str decoded with surrogateescape: the byte 0xE9, not
# UTF-8 here, is the lone surrogate U+DCE9.
UNDECODABLE = 'caf\udce9 menu.txt'
NAMES = ['report.txt', 'repo-notes.md', 'readme.md', 'receipt', 'rapt.txt', 'sprint.log',
         'data.tmp', 'tmp-cache', '北京.txt', UNDECODABLE] + INJECTION_NAMES

# What the listing shows after each text is typed; each step adds to the
# text before it, so the listing must change at every keystroke.
CASES = [
    ('re', ['readme.md', 'receipt', 'repo-notes.md', 'report.txt']),
    ('rep', ['repo-notes.md', 'report.txt']),
    ('**rpt', ['rapt.txt', 'receipt', 'repo-notes.md', 'report.txt']),
    ('?^re.*t$', ['receipt', 'report.txt']),
    ('<reprot', ['report.txt']),
    ('!tmp', [n for n in NAMES if 'tmp' not in n]),
    ('bj', ['北京.txt']),  # Pinyin initials, on in the siftkit.ini beside the library
    ('caf', [UNDECODABLE]),
    ('f?', []),  # the byte reaches the library as itself, not as a "?"
]

RC = '\n'.join([
    'set preview_files false',
    'set preview_directories false',
    'set show_hidden false',
    'map , sift',
    '',
])


def shown(name):
    """The part of NAME that the screen shows as it is."""
    return name.split('\udce9')[-1]


def listing(screen, names=NAMES):
    """The NAMES in view, title and bottom line left out (the title names
    the selected entry, the bottom line is the console)."""
    body = '\n'.join(screen.splitlines()[1:-1])
    return sorted(n for n in names if shown(n) in body)


def start(scratch, work, rc_extra='', with_library=True, names=NAMES):
    conf = os.path.join(work, 'conf')
    plugins = os.path.join(conf, 'plugins')
    os.makedirs(plugins)
    os.symlink(PLUGIN, os.path.join(plugins, 'sift.py'))
    if with_library:
        copy_library(plugins)
    with open(os.path.join(conf, 'rc.conf'), 'w') as rc:
        rc.write(RC + rc_extra)
    env = {'XDG_DATA_HOME': os.path.join(work, 'data'),
           'XDG_CACHE_HOME': os.path.join(work, 'cache')}
    term = Terminal('%s --confdir=%s box' % (require('ranger'), conf), scratch, env)
    try:
        term.wait_for(lambda s: listing(s, names) == sorted(names), 'the whole fixture listed')
    except Failure:
        term.close()
        raise
    return term


def expect_listing(term, names, what, among=NAMES):
    term.wait_for(lambda s: listing(s, among) == sorted(names), '%s: listing %s' % (what, sorted(names)))


def open_console(term):
    term.keys(',')
    term.wait_for(lambda s: s.splitlines()[-1].startswith(':sift'), 'the :sift console')


def filters_as_typed(scratch):
    box = os.path.join(scratch, 'box')
    host = copy_host(scratch)
    injections = [(text, host_matches(host, text, box)) for text in INJECTIONS]
    before = files_below(box)
    with start(scratch, os.path.join(scratch, 'typed')) as term:
        for text, expected in CASES + injections:
            open_console(term)
            typed = ''
            for char in text:
                term.type(char)
                typed += char
            expect_listing(term, expected, 'after typing %r' % text)
            term.keys('Escape')
            # A key right after Esc would be read as an Alt key: wait.
            term.wait_for(lambda s: not s.splitlines()[-1].startswith(':sift'), 'the console closed')
            expect_listing(term, NAMES, 'after Esc on %r' % text)
            appeared = stray_files(scratch, box, before)
            if appeared:
                raise Failure('%r made %s' % (text, appeared))

        # Re-filtering per keystroke: each prefix of "rep" shows its own set.
        open_console(term)
        term.type('r')
        expect_listing(term, [n for n in NAMES if 'r' in n], 'after typing r')
        term.type('e')
        expect_listing(term, CASES[0][1], 'after typing re')
        term.type('p')
        expect_listing(term, CASES[1][1], 'after typing rep')
        term.keys('BSpace', 'BSpace', 'BSpace')
        expect_listing(term, NAMES, 'with the filter erased')
        term.type('rep')
        term.keys('Enter')
        term.wait_for(lambda s: not s.splitlines()[-1].startswith(':sift'), 'the console closed')
        expect_listing(term, CASES[1][1], 'after Enter')
        # Opening the console again and leaving it with Esc drops it...
        open_console(term)
        term.keys('Escape')
        expect_listing(term, NAMES, 'after , and Esc on a kept filter')
        # ...and a kept filter is an entry of ranger's own filter stack.
        open_console(term)
        term.type('rep')
        term.keys('Enter')
        expect_listing(term, CASES[1][1], 'after Enter')
        term.keys(':')
        term.type('filter_stack clear')
        term.keys('Enter')
        expect_listing(term, NAMES, 'after filter_stack clear')


# A directory that changes while a filter is typed and after it is kept:
# ranger reloads it on its own (it watches the directory's time stamp) and
# refilters with the filter stack as it stands.
CHANGING = ['report.txt', 'repo-notes.md', 'readme.md', 'notes.txt']
ADDED = ['repack.dat', 'rep-late.txt']
HIDDEN = '.repo-hidden'  # matches rep, stays hidden: ranger's own filter comes first
EVERY = CHANGING + ADDED + [HIDDEN]


def listing_changes(parent):
    box = make_box(parent, CHANGING + [HIDDEN])
    with start(parent, os.path.join(parent, 'work'), names=CHANGING) as term:
        open_console(term)
        term.type('re')
        expect_listing(term, ['readme.md', 'repo-notes.md', 'report.txt'], 'after typing re', EVERY)
        # Between two keystrokes an entry comes and one goes.
        open(os.path.join(box, 'repack.dat'), 'w').close()
        os.remove(os.path.join(box, 'report.txt'))
        expect_listing(term, ['readme.md', 'repack.dat', 'repo-notes.md'], 'after the reload under re', EVERY)
        term.type('p')
        expect_listing(term, ['repack.dat', 'repo-notes.md'], 'after typing p once the listing changed', EVERY)
        term.keys('BSpace')
        expect_listing(term, ['readme.md', 'repack.dat', 'repo-notes.md'], 'after BSpace', EVERY)
        term.type('p')
        term.keys('Enter')
        term.wait_for(lambda s: not s.splitlines()[-1].startswith(':sift'), 'the console closed')
        # The kept filter answers for what the next reload brings.
        open(os.path.join(box, 'rep-late.txt'), 'w').close()
        open(os.path.join(box, 'tail.log'), 'w').close()
        expect_listing(term, ['rep-late.txt', 'repack.dat', 'repo-notes.md'], 'a kept rep after a reload',
                       EVERY + ['tail.log'])


# A keystroke answers from what ranger's other filters accepted at the one
# before, while the listing and those filters stay as they were. Each step
# changes one of them between two filters typed, and the next filter must
# show what ranger itself shows under the new state (in its order).
SIFTED = ['readme.md', 'receipt', 'repo-notes.md', 'report.txt', 'notes.txt', 'sprint.log', '.rebase']
SIFTED_DIR = 'recipes'
SIFTED_ALL = SIFTED + [SIFTED_DIR]
RE = [SIFTED_DIR, 'readme.md', 'receipt', 'repo-notes.md', 'report.txt']  # directories first
STATE_STEPS = [
    ('hidden entries shown', ['zh'], [SIFTED_DIR, '.rebase'] + RE[1:]),
    ('hidden entries hidden again', ['zh'], RE),
    (':filter rep on top', [':filter rep'], ['repo-notes.md', 'report.txt']),
    (':filter dropped', [':filter'], RE),
    ('a narrowed view of the marked entries', [':scout -mr ^(readme|notes|receipt)', ':narrow'],
     ['readme.md', 'receipt']),
    ('narrowing dropped', ['uv', ':narrow'], RE),
    ('directories only', [':filter_inode_type d'], [SIFTED_DIR]),
    ('every type again', [':filter_inode_type'], RE),
    ('sorted in reverse', [':set sort_reverse true'], [SIFTED_DIR] + RE[:0:-1]),
    ('sorted forward again', [':set sort_reverse false'], RE),
    ('a filter of the stack', [':filter_stack add name ^rep'], ['repo-notes.md', 'report.txt']),
    ('the stack cleared', [':filter_stack clear'], RE),
]


def in_order(screen, names=SIFTED_ALL):
    """The NAMES in view in the order of their rows (title and console line
    left out)."""
    rows = screen.splitlines()[1:-1]
    found = [(i, n) for i, row in enumerate(rows) for n in names if (' %s ' % n) in row + ' ']
    return [n for _, n in sorted(found)]


def sift_re(term, what, expected):
    open_console(term)
    term.type('re')
    term.wait_for(lambda s: in_order(s) == expected, '%s, after typing re: %s' % (what, expected))
    term.keys('Escape')
    term.wait_for(lambda s: not s.splitlines()[-1].startswith(':sift'), 'the console closed')


def run_step(term, keys):
    for key in keys:
        if key.startswith(':'):
            term.keys(':')
            term.wait_for(lambda s: s.splitlines()[-1].startswith(':'), 'the console')
            term.text(key[1:])
            term.keys('Enter')
            term.wait_for(lambda s: not s.splitlines()[-1].startswith(':'), 'the console closed')
        else:
            term.type(key)


def other_filters_change(parent):
    box = make_box(parent, SIFTED, [SIFTED_DIR])
    with start(parent, os.path.join(parent, 'work'), names=[n for n in SIFTED_ALL if n != '.rebase']) as term:
        sift_re(term, 'as started', RE)
        for what, keys, expected in STATE_STEPS:
            run_step(term, keys)
            sift_re(term, what, expected)

        # A reload that brings the same names brings new entries: the listing
        # shows their new sizes, not those kept from before.
        with open(os.path.join(box, 'readme.md'), 'w') as f:
            f.write('hello')
        os.rmdir(os.path.join(box, SIFTED_DIR))
        os.makedirs(os.path.join(box, SIFTED_DIR))
        term.wait_for(lambda s: any('readme.md' in row and row.endswith('5 B') for row in s.splitlines()),
                      'the reload showing readme.md of 5 B')
        sift_re(term, 'after a reload of the same names', RE)
        open_console(term)
        term.type('re')
        term.wait_for(lambda s: any('readme.md' in row and row.endswith('5 B') for row in s.splitlines()),
                      'readme.md of 5 B under re')

        # A kept filter stays in ranger's stack and filters what showing the
        # hidden entries brings.
        term.keys('Enter')
        term.wait_for(lambda s: not s.splitlines()[-1].startswith(':sift'), 'the console closed')
        run_step(term, ['zh'])
        term.wait_for(lambda s: in_order(s) == STATE_STEPS[0][2], 'a kept re with the hidden entries shown')
        run_step(term, ['zh'])
        term.wait_for(lambda s: in_order(s) == RE, 'a kept re with the hidden entries hidden again')


def load_failure(scratch, work, library, message):
    with start(scratch, work, 'set siftkit_library %s\n' % library, with_library=False) as term:
        term.keys(',')
        screen = term.wait_for(lambda s: message in s.splitlines()[-1], 'the message %r' % message)
        if 'Traceback' in screen or 'Error while' in screen:
            raise Failure('a traceback on screen:\n' + screen)
        if len([l for l in screen.splitlines() if 'siftkit' in l]) != 1:
            raise Failure('the message is not one line:\n' + screen)
        if listing(screen) != sorted(NAMES):
            raise Failure('the listing changed without a library:\n' + screen)


def main():
    with scratch_dir() as scratch:
        make_box(scratch, [n for n in NAMES if n != 'tmp-cache'], ['tmp-cache'])
        filters_as_typed(scratch)
        changing = os.path.join(scratch, 'changing')
        os.makedirs(changing)
        listing_changes(changing)
        others = os.path.join(scratch, 'others')
        os.makedirs(others)
        other_filters_change(others)

        not_a_library = os.path.join(scratch, 'plain.so')
        with open(not_a_library, 'w') as f:
            f.write('not a library\n')
        for library, message in [
                (os.path.join(scratch, 'missing', 'siftkit.so'), 'siftkit: no library at '),
                (not_a_library, 'siftkit: cannot load ' + not_a_library)]:
            load_failure(scratch, os.path.join(scratch, 'fail-%d' % len(os.listdir(scratch))), library, message)


if __name__ == '__main__':
    run(main)
