#!/usr/bin/env python3
# How long ranger takes to re-filter a listing per keystroke with the siftkit
# plug-in: ranger runs in a tmux terminal on a directory of ENTRIES files,
# and its own :eval times what one keystroke runs (the :sift command's
# quick(), which refilters the directory), and ranger's own regex filter on
# the same listing for comparison.
# Usage: benchmark.py [BUILD_BIN_DIR [ENTRIES]]   (default build/linux/bin, 10000)
import json
import os
import sys
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(SOURCE, 'tests', 'integrations'))
import terminal  # noqa: E402

TEXTS = ['r', 're', 'rep', 'repo', '**rpt', '?^re.*t$', '<reprot', '!tmp', 'bj']
ROUNDS = 15

# Runs inside ranger (through :eval), with fm set.
MEASURE = r'''
import json, re, statistics, time
d = fm.thisdir
d.load_content(schedule=False)
sift = fm.commands.get_command('sift')

def timed(step):
    start = time.perf_counter()
    step()
    return time.perf_counter() - start

first = timed(lambda: sift('sift ' + TEXTS[0]).quick())  # loads the library, converts the paths
per_text = {t: [] for t in TEXTS}
shown = {}
for _ in range(ROUNDS):
    for t in TEXTS:  # each text differs from the one before, as when typing
        per_text[t].append(timed(lambda: sift('sift ' + t).quick()))
        shown[t] = len(d.files)
sift('sift ').cancel()
own = []
for _ in range(ROUNDS):
    def own_filter():
        d.temporary_filter = re.compile('rep', re.I)
        d.refilter()
    own.append(timed(own_filter))
d.temporary_filter = None
d.refilter()
with open(OUT, 'w') as out:
    json.dump({'entries': len(d.files_all), 'first': first,
               'texts': {t: [statistics.median(v), min(v), max(v), shown[t]] for t, v in per_text.items()},
               'ranger_regex': statistics.median(own)}, out)
'''

WORDS = ['report', 'notes', 'readme', 'invoice', 'photo', 'data', 'tmp', 'backup', '北京', 'sprint']
EXTS = ['.txt', '.md', '.jpg', '.csv', '.tmp', '.pdf']


def main():
    bin_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, 'build', 'linux', 'bin')
    entries = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
    sys.argv[1:] = [bin_dir]
    with terminal.scratch_dir() as scratch:
        box = os.path.join(scratch, 'box')
        os.makedirs(box)
        for i in range(entries):
            name = '%s-%05d%s' % (WORDS[i % len(WORDS)], i, EXTS[i % len(EXTS)])
            open(os.path.join(box, name), 'w').close()
        conf = os.path.join(scratch, 'conf')
        plugins = os.path.join(conf, 'plugins')
        terminal.copy_library(plugins)
        os.symlink(os.path.join(SOURCE, 'integrations', 'ranger', 'sift.py'), os.path.join(plugins, 'sift.py'))
        out = os.path.join(scratch, 'result.json')
        code = os.path.join(scratch, 'measure.py')
        with open(code, 'w') as f:
            f.write('TEXTS = %r\nROUNDS = %d\nOUT = %r\n' % (TEXTS, ROUNDS, out) + MEASURE)
        with open(os.path.join(conf, 'rc.conf'), 'w') as rc:
            rc.write('set preview_files false\nset preview_directories false\n')
        env = {'XDG_DATA_HOME': os.path.join(scratch, 'data'), 'XDG_CACHE_HOME': os.path.join(scratch, 'cache')}
        with terminal.Terminal('ranger --confdir=%s box' % conf, scratch, env) as term:
            term.wait_for_text('1/%d ' % entries, timeout=120)
            term.keys(':')
            term.text("eval -q exec(open(%r).read(), {'fm': fm})" % code)
            term.keys('Enter')
            deadline = time.monotonic() + 300
            while not os.path.exists(out) or os.path.getsize(out) == 0:
                if time.monotonic() > deadline:
                    raise terminal.Failure('no result:\n' + term.screen())
                time.sleep(0.2)
            time.sleep(0.2)
            with open(out) as f:
                result = json.load(f)
    ms = 1000.0
    print('ranger 1.9.3, %d entries, median of %d keystrokes per filter text' % (result['entries'], ROUNDS))
    print('first keystroke (loads the library, converts the paths to UTF-16): %.1f ms' % (result['first'] * ms))
    print('%-10s %9s %9s %9s %8s' % ('filter', 'median', 'min', 'max', 'shown'))
    for t in TEXTS:
        median, low, high, shown = result['texts'][t]
        print('%-10s %6.1f ms %6.1f ms %6.1f ms %8d' % (t, median * ms, low * ms, high * ms, shown))
    print("ranger's own regex filter (rep, as :filter/:scout use): %.1f ms" % (result['ranger_regex'] * ms))


if __name__ == '__main__':
    terminal.run(main)
