#!/usr/bin/env python3
# How long ranger takes to re-filter a listing per keystroke with the siftkit
# plug-in: ranger runs in a tmux terminal on a directory of ENTRIES files,
# and its own :eval times what one keystroke runs (the :sift command's
# quick(), which refilters the directory), and for comparison what a
# keystroke of ranger's own :filter runs (its quick(), on the texts that
# mean the same as a regular expression) and its bare regex refilter.
# Usage: benchmark.py [--profile] [BUILD_BIN_DIR [ENTRIES [PLUGIN]]]
#   (default build/linux/bin, 10000, integrations/ranger/sift.py; PLUGIN
#   names another copy of sift.py, e.g. an older one to compare with;
#   --profile adds where the time of the keystrokes on r to repo goes, by
#   cProfile inside ranger, for :sift and for ranger's own :filter)
import json
import os
import sys
import textwrap
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(SOURCE, 'tests', 'integrations'))
import terminal  # noqa: E402

TEXTS = ['r', 're', 'rep', 'repo', '**rpt', '?^re.*t$', '<reprot', '!tmp', 'bj']
OWN_TEXTS = ['r', 're', 'rep', 'repo']  # as :filter reads them too
ROUNDS = 25

# Runs inside ranger (through :eval), with fm set.
MEASURE = r'''
import json, re, statistics, time
d = fm.thisdir
d.load_content(schedule=False)
sift = fm.commands.get_command('sift')
own_filter = fm.commands.get_command('filter')  # scout -prts: a regex as you type

def timed(step):
    # ranger's refilter looks the entry under the cursor up in the new
    # listing one entry after another (10,000 entries: about 10 ms with the
    # cursor on the first, 26 ms on the last), so every keystroke starts
    # with the cursor on the first entry.
    d.move(to=0)
    start, cpu = time.perf_counter(), time.thread_time()
    step()
    cpu_times.append(time.thread_time() - cpu)
    return time.perf_counter() - start

cpu_times = []

first = timed(lambda: sift('sift ' + TEXTS[0]).quick())  # loads the library, converts the paths
per_text = {t: [] for t in TEXTS}
cpu = {'sift': [], 'filter': []}
shown = {}
own_per_text = {t: [] for t in OWN_TEXTS}
own_shown = {}
own = []
def own_regex():
    d.temporary_filter = re.compile('rep', re.I)
    d.refilter()
for _ in range(ROUNDS):  # the three kinds by turns, so a busy moment hits all of them
    for t in TEXTS:  # each text differs from the one before, as when typing
        per_text[t].append(timed(lambda: sift('sift ' + t).quick()))
        shown[t] = len(d.files)
        if t in OWN_TEXTS:
            cpu['sift'].append(cpu_times[-1])
    sift('sift ').cancel()
    for t in OWN_TEXTS:
        own_per_text[t].append(timed(lambda: own_filter('filter ' + t).quick()))
        own_shown[t] = len(d.files)
        cpu['filter'].append(cpu_times[-1])
    d.filter = None
    d.refilter()
    own.append(timed(own_regex))
    d.temporary_filter = None
    d.refilter()
profiles = {}
if PROFILE:  # where a keystroke's time goes, for each of the two
    import cProfile, io, pstats
    for name, run in [('sift', lambda t: sift('sift ' + t).quick()),
                      ('filter', lambda t: own_filter('filter ' + t).quick())]:
        profiler = cProfile.Profile()
        for _ in range(ROUNDS):
            for t in OWN_TEXTS:
                d.move(to=0)
                profiler.runcall(run, t)
        sift('sift ').cancel()
        d.filter = None
        d.refilter()
        text = io.StringIO()
        pstats.Stats(profiler, stream=text).sort_stats('tottime').print_stats(12)
        profiles[name] = text.getvalue()
with open(OUT, 'w') as out:
    json.dump({'entries': len(d.files_all), 'first': first, 'profiles': profiles,
               'texts': {t: [statistics.median(v), min(v), max(v), shown[t]] for t, v in per_text.items()},
               'own_texts': {t: [statistics.median(v), min(v), max(v), own_shown[t]]
                             for t, v in own_per_text.items()},
               'cpu': {k: statistics.median(v) for k, v in cpu.items()},
               'ranger_regex': statistics.median(own)}, out)
'''

WORDS = ['report', 'notes', 'readme', 'invoice', 'photo', 'data', 'tmp', 'backup', '北京', 'sprint']
EXTS = ['.txt', '.md', '.jpg', '.csv', '.tmp', '.pdf']


def main():
    profile = '--profile' in sys.argv[1:]
    if profile:
        sys.argv.remove('--profile')
    bin_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, 'build', 'linux', 'bin')
    entries = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
    plugin = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else os.path.join(SOURCE, 'integrations', 'ranger',
                                                                                  'sift.py')
    sys.argv[1:] = [bin_dir]  # what terminal.copy_library reads
    with terminal.scratch_dir() as scratch:
        box = os.path.join(scratch, 'box')
        os.makedirs(box)
        for i in range(entries):
            name = '%s-%05d%s' % (WORDS[i % len(WORDS)], i, EXTS[i % len(EXTS)])
            open(os.path.join(box, name), 'w').close()
        conf = os.path.join(scratch, 'conf')
        plugins = os.path.join(conf, 'plugins')
        terminal.copy_library(plugins)
        os.symlink(plugin, os.path.join(plugins, 'sift.py'))
        out = os.path.join(scratch, 'result.json')
        code = os.path.join(scratch, 'measure.py')
        with open(code, 'w') as f:
            f.write('TEXTS = %r\nOWN_TEXTS = %r\nROUNDS = %d\nOUT = %r\nPROFILE = %r\n'
                    % (TEXTS, OWN_TEXTS, ROUNDS, out, profile)
                    + 'import json, traceback\ntry:\n' + textwrap.indent(MEASURE, '    ')
                    + 'except Exception:\n    with open(OUT, "w") as out:\n'
                    + '        json.dump({"error": traceback.format_exc()}, out)\n')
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
    if 'error' in result:
        raise terminal.Failure('the measurement inside ranger failed:\n' + result['error'])
    ms = 1000.0
    print('ranger 1.9.3, %d entries, median of %d keystrokes per filter text, plug-in %s'
          % (result['entries'], ROUNDS, plugin))
    print('first keystroke (loads the library, converts the paths to UTF-16): %.1f ms' % (result['first'] * ms))
    print('%-10s %9s %9s %9s %8s' % ('filter', 'median', 'min', 'max', 'shown'))
    for t in TEXTS:
        median, low, high, shown = result['texts'][t]
        print('%-10s %6.1f ms %6.1f ms %6.1f ms %8d' % (t, median * ms, low * ms, high * ms, shown))
    print("ranger's own :filter, one keystroke (its quick()):")
    for t in OWN_TEXTS:
        median, low, high, shown = result['own_texts'][t]
        print('%-10s %6.1f ms %6.1f ms %6.1f ms %8d' % (t, median * ms, low * ms, high * ms, shown))
    both = [result['texts'][t][0] / result['own_texts'][t][0] for t in OWN_TEXTS]
    print(':sift / :filter on %s: %s' % (', '.join(OWN_TEXTS), ', '.join('%.2fx' % r for r in both)))
    print('processor time of a keystroke on %s (median): :sift %.1f ms, :filter %.1f ms, %.2fx'
          % (', '.join(OWN_TEXTS), result['cpu']['sift'] * ms, result['cpu']['filter'] * ms,
             result['cpu']['sift'] / result['cpu']['filter']))
    print("ranger's bare regex refilter (rep, the filter part of :filter): %.1f ms" % (result['ranger_regex'] * ms))
    for name, text in sorted(result['profiles'].items()):
        print('\nprofile of :%s, %d keystrokes on each of %s:' % (name, ROUNDS, ', '.join(OWN_TEXTS)))
        print(text.strip('\n'))


if __name__ == '__main__':
    terminal.run(main)
