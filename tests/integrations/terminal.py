# A real terminal for the file manager tests: a detached tmux session of its
# own (private socket, no tmux.conf read), driven with send-keys and read
# with capture-pane.
import contextlib
import os
import shutil
import subprocess
import sys
import tempfile
import time


class Failure(Exception):
    pass


def require(program):
    """The path of PROGRAM; a failure naming it when it is not installed
    (scripts/install-deps.sh installs every one of them)."""
    path = shutil.which(program)
    if path is None:
        raise Failure('%s is not installed (scripts/install-deps.sh installs it)' % program)
    return path


@contextlib.contextmanager
def scratch_dir():
    """A fresh directory, removed afterwards, whose path holds no 'r', 'p' or
    't' after /tmp, so in-order filters over full paths are decided by the
    entry names."""
    for _ in range(100):
        path = tempfile.mkdtemp(prefix='sk', dir='/tmp')
        if not any(c in path[len('/tmp/'):].lower() for c in 'rpt'):
            break
        os.rmdir(path)
    else:
        raise Failure('cannot make a scratch directory')
    try:
        yield path
    finally:
        shutil.rmtree(path, ignore_errors=True)


class Terminal(object):
    def __init__(self, command, cwd, env=None, width=160, height=40):
        require('tmux')
        self.socket = os.path.join(tempfile.mkdtemp(prefix='sk-tmux-'), 'socket')
        self.width, self.height = width, height
        environment = dict(os.environ)
        environment.update(env or {})
        environment.pop('TMUX', None)
        environment.pop('PANELDESK_INI', None)
        self.tmux('new-session', '-d', '-x', str(width), '-y', str(height), '-c', cwd,
                  'env ' + ' '.join(shell_quote('%s=%s' % kv) for kv in sorted((env or {}).items()))
                  + ' ' + command, environment=environment)
        self.tmux('set-option', '-g', 'remain-on-exit', 'on')

    def tmux(self, *args, environment=None):
        result = subprocess.run(['tmux', '-S', self.socket, '-f', '/dev/null'] + list(args), env=environment,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20)
        if result.returncode != 0:
            raise Failure('tmux %s: %s' % (args[0], result.stderr.decode(errors='replace').strip()))
        return result.stdout.decode('utf-8', errors='replace')

    def keys(self, *keys):
        """tmux key names (Enter, Escape, C-c)."""
        self.tmux('send-keys', '-t', '0', *keys)

    def type(self, text):
        """Literal text, one character after another."""
        for char in text:
            self.tmux('send-keys', '-t', '0', '-l', '--', char)

    def text(self, text):
        """Literal text in one go (each tmux call is a process)."""
        self.tmux('send-keys', '-t', '0', '-l', '--', text)

    def screen(self):
        return self.tmux('capture-pane', '-p', '-t', '0')

    def wait_for(self, predicate, what, timeout=15.0):
        """Polls the screen until PREDICATE(screen) holds; fails with WHAT and
        the last screen otherwise."""
        deadline = time.monotonic() + timeout
        screen = ''
        while time.monotonic() < deadline:
            screen = self.screen()
            if predicate(screen):
                return screen
            time.sleep(0.05)
        raise Failure('timed out waiting for %s; the screen was:\n%s' % (what, screen))

    def wait_for_text(self, text, timeout=15.0):
        return self.wait_for(lambda s: text in s, repr(text), timeout)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        subprocess.run(['tmux', '-S', self.socket, 'kill-server'],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(os.path.dirname(self.socket), ignore_errors=True)


def shell_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def run(test):
    """Runs TEST() and exits 0 when it returns, 1 with the reason when it
    raises Failure."""
    try:
        test()
    except Failure as failure:
        print('FAIL: %s' % failure, file=sys.stderr)
        sys.exit(1)
    print('ok')


def build_bin():
    """The build tree's bin directory, the one argument of every test."""
    if len(sys.argv) != 2:
        raise Failure('usage: %s BUILD_BIN_DIR' % os.path.basename(sys.argv[0]))
    return sys.argv[1]


def make_box(parent, files, dirs=()):
    """PARENT/box holding empty FILES and empty DIRS."""
    box = os.path.join(parent, 'box')
    os.makedirs(box)
    for name in dirs:
        os.makedirs(os.path.join(box, name))
    for name in files:
        open(os.path.join(box, name), 'w').close()
    return box


def copy_library(dest, *extra):
    """The built library, its Pinyin table and EXTRA files (siftkit-host)
    copied to DEST, with a siftkit.ini that turns Pinyin initials on: the
    build tree's own settings file stays untouched."""
    os.makedirs(dest, exist_ok=True)
    for name in ('siftkit.so', 'siftkit.tbl') + extra:
        shutil.copy(os.path.join(build_bin(), name), dest)
    with open(os.path.join(dest, 'siftkit.ini'), 'w') as ini:
        ini.write('[general]\nuse_pinyin=1\n')


def copy_host(scratch):
    """siftkit-host with the library beside it, in SCRATCH/lib; its path."""
    lib = os.path.join(scratch, 'lib')
    copy_library(lib, 'siftkit-host')
    return os.path.join(lib, 'siftkit-host')


def install_file(source, directory):
    """SOURCE copied into DIRECTORY, which is made when missing."""
    os.makedirs(directory, exist_ok=True)
    shutil.copy(source, directory)


# Typed at each integration's prompt: a filter must reach siftkit-host as one
# argument, never through a shell, so none of these may redirect, pipe, glob
# or substitute (and a lone quote may not end anything).
INJECTIONS = ['rep>q', 'a|b', '<2x', '*.txt', '$(touch x)', "'"]
# Names for the fixture directory that the injections above match.
INJECTION_NAMES = ["it's.md", 'a.txt']


def bait_dir(scratch):
    """SCRATCH/bait for the front of PATH, holding a program b that leaves
    SCRATCH/b-ran behind when something runs it ('a|b' through a shell)."""
    bait = os.path.join(scratch, 'bait')
    os.makedirs(bait)
    program = os.path.join(bait, 'b')
    with open(program, 'w') as f:
        f.write('#!/bin/sh\ntouch %s\n' % shell_quote(os.path.join(scratch, 'b-ran')))
    os.chmod(program, 0o755)
    return bait


def files_below(directory):
    """Every path below DIRECTORY."""
    found = set()
    for root, dirs, files in os.walk(directory):
        found.update(os.path.join(root, n) for n in dirs + files)
    return found


def stray_files(scratch, box, before):
    """What a filter run through a shell would leave: new paths below BOX
    (BEFORE: files_below(BOX) at the start), and q, x or b-ran (the bait's
    mark) in SCRATCH, where the file managers start."""
    marks = [os.path.join(scratch, n) for n in ('q', 'x', 'b-ran')]
    return sorted((files_below(box) - before) | {m for m in marks if os.path.lexists(m)})


def host_matches(host, text, directory):
    """The names siftkit-host itself matches in DIRECTORY for TEXT, given as
    one argument, in the host's order: what an integration must show for it
    ('..' left out)."""
    env = dict(os.environ, PANELDESK_INI=os.path.join(os.path.dirname(host), 'siftkit.ini'))
    result = subprocess.run([host, '-0', '--', text, directory], stdout=subprocess.PIPE, env=env, timeout=20)
    if result.returncode not in (0, 1):
        raise Failure('siftkit-host %r exited %d' % (text, result.returncode))
    return [n for n in result.stdout.decode('utf-8', errors='surrogateescape').split('\0') if n and n != '..']
