#!/usr/bin/env python3
# The README's steps for ranger, nnn, lf and Midnight Commander, each run as
# written in a fresh home against this build installed as the package lays
# it out (/usr/ read as the install folder), by an ordinary user (nobody,
# when the test runs as root). A preset saved with siftkit-host is then
# recalled in each file manager: one user, one set of settings everywhere,
# and nothing written beside the installed library.
# Usage: readme_steps_test.py BUILD_BIN_DIR
import os
import re
import shutil
import subprocess

from terminal import Failure, Terminal, build_bin, make_box, require, run, scratch_dir, shell_quote

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
NAMES = ['report.txt', 'repo-notes.md', 'data.tmp', 'notes.md']
MATCHES = ['repo-notes.md', 'report.txt']  # of the preset a=rep


def readme_steps(section):
    """The first sh block of SECTION in the README's file manager chapter."""
    with open(os.path.join(SOURCE, 'README.md'), encoding='utf-8') as f:
        text = f.read()
    chapter = text[text.index('## Terminal file managers on Linux'):]
    chapter = chapter[:chapter.index('\n## ', 1)]
    part = chapter[chapter.index('### %s\n' % section):]
    found = re.search(r'```sh\n(.*?)```', part, re.S)
    if found is None:
        raise Failure('the README has no steps for %s' % section)
    return found.group(1)


class User(object):
    """Runs commands as the ordinary user with HOME home and a plain PATH."""

    def __init__(self, home, stage):
        self.home = home
        self.root = os.geteuid() == 0
        # A runtime directory of the session's own, as a login has: lf's
        # server keeps its socket there, and is told to quit at the end.
        runtime = os.path.join(home, '.run')
        os.makedirs(runtime, mode=0o700)
        if self.root:
            for path in (home, runtime):
                shutil.chown(path, 'nobody', 'nogroup')
        # lf takes the home from the password file, where nobody's is
        # /nonexistent: XDG_CONFIG_HOME says what a real user's home gives.
        self.env = {'HOME': home, 'XDG_CONFIG_HOME': os.path.join(home, '.config'), 'XDG_RUNTIME_DIR': runtime,
                    'LANG': 'C.UTF-8', 'TERM': 'xterm-256color',
                    'PATH': os.pathsep.join([os.path.join(home, '.local', 'bin'), os.path.join(stage, 'bin'),
                                             '/usr/bin', '/bin'])}

    def prefix(self):
        drop = 'setpriv --reuid=nobody --regid=nogroup --clear-groups -- ' if self.root else ''
        return drop + 'env -i ' + ' '.join(shell_quote('%s=%s' % kv) for kv in sorted(self.env.items())) + ' '

    def run(self, command, cwd):
        result = subprocess.run(self.prefix() + command, shell=True, cwd=cwd, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, timeout=60)
        if result.returncode != 0:
            raise Failure('%s: %s' % (command, result.stdout.decode(errors='replace')))
        return result.stdout.decode(errors='replace')

    def terminal(self, command, cwd):
        """COMMAND in a terminal of its own, as the user; the terminal is
        handed to the user before the command starts."""
        go = os.path.join(self.home, '.go')
        term = Terminal("sh -c %s" % shell_quote('while [ ! -e %s ]; do sleep 0.05; done; exec %s%s'
                                                  % (shell_quote(go), self.prefix(), command)),
                        cwd, width=120, height=30)
        if self.root:
            tty = term.tmux('display-message', '-p', '-t', '0', '#{pane_tty}').strip()
            shutil.chown(tty, 'nobody')
        open(go, 'w').close()
        return term


def body(screen):
    return '\n'.join(screen.splitlines()[1:-1])


def left_panel(screen):
    """The left panel of mc's screen, one cell a line."""
    return '\n'.join(l[1:].split('│', 1)[0] for l in screen.splitlines()[3:-4] if l.startswith('│')) + '\n'


def shows_matches(text):
    return all(n in text for n in MATCHES)


def ranger(user, box):
    with user.terminal('ranger %s' % shell_quote(box), box) as term:
        term.wait_for(lambda s: all(n in body(s) for n in NAMES), 'ranger listing the fixture')
        term.keys(',')
        term.wait_for(lambda s: s.splitlines()[-1].startswith(':sift'), 'the :sift console')
        term.text('>a')
        term.wait_for(lambda s: shows_matches(body(s)) and 'data.tmp' not in body(s), 'the preset applied')


def nnn(user, box):
    # NNN_PLUG comes from the ~/.bashrc the steps wrote.
    with user.terminal("sh -c '. \"$HOME/.bashrc\"; exec nnn \"$0\"' %s" % shell_quote(box), box) as term:
        term.wait_for(lambda s: s.splitlines()[0].endswith(box), 'nnn in the fixture directory')
        term.keys('\\;', 's')
        term.wait_for_text('siftkit filter:')
        term.text('>a')
        term.keys('Enter')
        term.wait_for(lambda s: not s.splitlines()[0].endswith(box) and shows_matches(body(s))
                      and 'data.tmp' not in s, 'nnn listing the preset\'s matches')


def lf(user, box):
    try:
        lf_session(user, box)
    finally:
        # The server lf started outlives its clients.
        subprocess.run(user.prefix() + "lf -remote 'quit!'", shell=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=20)


def lf_session(user, box):
    with user.terminal('lf %s' % shell_quote(box), box) as term:
        term.wait_for(lambda s: 'report.txt' in s, 'lf started')
        # The remote command that moves the cursor reaches lf only once it
        # has registered with its server: ask again until it does.
        for attempt in range(5):
            term.keys('S')
            term.wait_for(lambda s: 'siftkit filter:' in s.splitlines()[-1], 'the filter prompt')
            term.text('>a')
            term.keys('Enter')
            try:
                term.wait_for(lambda s: s.splitlines()[0].rstrip().endswith('/repo-notes.md'),
                              'the cursor on repo-notes.md', timeout=3)
                return
            except Failure:
                if attempt == 4:
                    raise


def mc(user, box):
    with user.terminal('mc -u %s' % shell_quote(box), box) as term:
        term.wait_for(lambda s: 'report.txt' in s and '10Quit' in s, 'mc started')
        term.keys('C-x', '!')
        term.wait_for_text('External panelize')
        term.keys('Home', 'Down')
        term.wait_for(lambda s: any(l.split('│')[2].replace('[^]', '').strip() == 'sift-list'
                                    for l in s.splitlines() if l.count('│') > 3), 'the siftkit entry')
        term.keys('Enter')
        term.wait_for_text('siftkit filter:')
        term.text('>a')
        term.keys('Enter')
        term.wait_for(lambda s: 'Panelize' in s.splitlines()[1] and shows_matches(left_panel(s))
                      and 'data.tmp' not in left_panel(s), 'the panel of the preset\'s matches')


MANAGERS = [('ranger', 'ranger', ranger), ('nnn', 'nnn', nnn), ('lf', 'lf', lf), ('Midnight Commander', 'mc', mc)]


def main():
    for _, program, _ in MANAGERS:
        require(program)
    with scratch_dir() as scratch:
        os.chmod(scratch, 0o755)
        stage = os.path.join(scratch, 'usr')
        build = os.path.dirname(os.path.abspath(build_bin()))
        subprocess.run(['cmake', '--install', build, '--prefix', stage], check=True, stdout=subprocess.DEVNULL)
        box = make_box(scratch, NAMES)
        for section, _, drive in MANAGERS:
            user = User(os.path.join(scratch, 'home-' + section.split()[0].lower()), stage)
            steps = readme_steps(section).replace('/usr/', stage + '/')
            user.run('sh -eu -c %s' % shell_quote(steps), user.home)
            user.run('siftkit-host %s %s' % (shell_quote('rep>a'), shell_quote(box)), user.home)
            drive(user, box)
            beside = os.path.join(stage, 'lib', 'siftkit', 'siftkit.ini')
            if os.path.exists(beside):
                raise Failure('%s: a siftkit.ini was written beside the installed library' % section)
            with open(os.path.join(user.home, '.config', 'siftkit', 'siftkit.ini')) as f:
                if 'a=rep' not in f.read().split('\n'):
                    raise Failure('%s: the preset is not in the per-user settings' % section)


if __name__ == '__main__':
    run(main)
