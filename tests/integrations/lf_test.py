#!/usr/bin/env python3
# lf with the siftkit command from integrations/lf, in a real terminal:
# S asks for a filter and puts lf's cursor on the first matching entry,
# whatever its name holds (blanks, quotes, backslashes, a newline). Filters
# full of shell characters reach siftkit-host untouched: the cursor goes to
# the host's first match for them, and no file appears.
# Usage: lf_test.py BUILD_BIN_DIR
import os
import subprocess
import time

from terminal import (INJECTION_NAMES, INJECTIONS, Failure, Terminal, bait_dir, copy_host, files_below,
                      host_matches, make_box, require, run, scratch_dir, stray_files)

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LF_DIR = os.path.join(SOURCE, 'integrations', 'lf')

NAMES = ['report.txt', 'repo-notes.md', 'rapt.txt', 'data.tmp', '北京.txt',
         'say "hi" now.txt', 'back\\slash.txt', 'line\nbreak.txt'] + INJECTION_NAMES

# filter -> the entry lf's cursor must be on (None: it stays where it was)
CASES = [
    ('rep', 'repo-notes.md'),           # the first of two matches
    ('**rpt', 'rapt.txt'),
    ('hi', 'say "hi" now.txt'),
    ('slash', 'back\\slash.txt'),
    ('break', 'line\nbreak.txt'),
    ('bj', '北京.txt'),                  # Pinyin initials, on in the siftkit.ini
    ('*', 'a.txt'),                     # ".." matches too, and is passed over
    ('zzz', None),
]


def main():
    lf = require('lf')
    with scratch_dir() as scratch:
        box = make_box(scratch, NAMES)
        host = copy_host(scratch)

        dump = os.path.join(scratch, 'current')
        config = os.path.join(scratch, 'lfrc')
        with open(os.path.join(LF_DIR, 'lfrc')) as shipped, open(config, 'w') as rc:
            rc.write(shipped.read())
            # Writes lf's current file, so the test reads it exactly.
            rc.write('cmd siftdump %{{ printf \'%s\' "$f" > "$SIFT_DUMP" }}\n')
            # Remote commands reach a client only once it has registered with
            # the server; this shows when it has.
            rc.write('cmd siftready %lf -remote "send $id echo sift-ready"\n')
            rc.write('map <f-9> siftdump\nmap <f-10> siftready\n')
        env = {'PATH': os.pathsep.join([bait_dir(scratch), LF_DIR, os.environ.get('PATH', '')]),
               'SIFTKIT_HOST': host,
               'SIFT_DUMP': dump,
               'XDG_RUNTIME_DIR': scratch,
               'XDG_DATA_HOME': os.path.join(scratch, 'data'),
               'XDG_CONFIG_HOME': os.path.join(scratch, 'config')}
        try:
            with Terminal('%s -config %s box' % (lf, config), scratch, env) as term:
                term.wait_for(lambda s: 'report.txt' in s and '1/%d' % len(NAMES) in s, 'lf started')
                deadline = time.monotonic() + 10
                while 'sift-ready' not in term.screen():
                    if time.monotonic() > deadline:
                        raise Failure('lf never answered a remote command:\n' + term.screen())
                    term.keys('F10')
                    time.sleep(0.3)

                def current():
                    # Keys sent while lf runs a shell command go to that command:
                    # ask again.
                    for _ in range(20):
                        if os.path.exists(dump):
                            os.remove(dump)
                        term.keys('F9')
                        deadline = time.monotonic() + 0.5
                        while time.monotonic() < deadline:
                            if os.path.exists(dump):
                                time.sleep(0.05)
                                with open(dump, encoding='utf-8') as f:
                                    return f.read()
                            time.sleep(0.05)
                    raise Failure('lf did not run siftdump:\n' + term.screen())

                # The injections: the cursor goes to the host's first match for
                # the text as typed (files named a.txt and it's.md give them one).
                cases = CASES + [(text, (host_matches(host, text, box) or [None])[0]) for text in INJECTIONS]
                box_before = files_below(box)
                for text, expected in cases:
                    before = current()
                    term.keys('S')
                    term.wait_for(lambda s: 'siftkit filter:' in s.splitlines()[-1], 'the filter prompt')
                    term.text(text)
                    term.keys('Enter')
                    want = before if expected is None else os.path.join(box, expected)
                    if expected is None:
                        term.wait_for_text('sift: nothing matches ' + text)
                    deadline = time.monotonic() + 10
                    got = current()
                    while got != want and time.monotonic() < deadline:
                        time.sleep(0.1)
                        got = current()
                    if got != want:
                        raise Failure('after sift %s lf is on %r, not %r:\n%s' % (text, got, want, term.screen()))
                    appeared = stray_files(scratch, box, box_before)
                    if appeared:
                        raise Failure('%r made %s' % (text, appeared))

        finally:
            # The server lf started outlives its clients.
            subprocess.run([lf, '-remote', 'quit!'], env=dict(os.environ, XDG_RUNTIME_DIR=scratch),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=20)

if __name__ == '__main__':
    run(main)
