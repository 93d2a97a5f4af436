#!/usr/bin/python3
"""Key-to-screen times of the interactive siftkit-host, and of fzf beside it
when fzf is installed, through a pseudo-terminal.

Usage: bench/interactive_latency.py [--rounds N] [--threads LIST] [--host-args ARGS] [--alone] HOST NAMES COUNT [COUNT ...]

--host-args gives the host more options (a shell-quoted line, such as
"--preview 'printf %s {}'"); --alone leaves fzf out. With a preview beside the
list, the screen is read up to its border, the list's part.

The host runs once for each thread count of LIST (comma-separated, default
"1,CORES"), each a column of its own: its passes split over that many
threads (--threads; 0 passes no --threads, for a host without it). For each COUNT the programs read COUNT lines of NAMES (repeated from the top
when the file is shorter) on standard input, in a 120x40 terminal that pyte
emulates, fzf with --layout=reverse so that both show the prompt on the first
line, the count on the second and the rows below. Both match the whole line:
the host's filters are typed as "*WORD" (substring) and "**WORD" (in order),
fzf's as "'WORD" and "WORD". The prefix is typed, then one letter at a time,
then every letter is deleted again and the prefix last; each key waits for
its complete screen. Then each substring word is typed and deleted again as
a burst, keys 15 ms apart. Rows (medians over the keys, max in brackets):
  start:      from starting the program to its complete first screen,
  substring / in order: from writing a letter to the complete screen of
              its filter (the prompt holds the filter, the count is final
              and the rows are drawn),
  Backspace to a recent filter: the same for a Backspace that leaves a
              filter typed before (every Backspace but the last of a word),
  ... its rows on screen: for the same keys, from the Backspace to the
              first screen that shows the filter with the count of its
              complete screen, the pass that confirms them still running,
  Backspace to the empty filter: the last Backspace of a word,
  burst:      from the last key of a burst to its complete screen,
  echo while passes run: from writing a burst key to the prompt showing it,
  empty list: the keys between two filters that both have matches whose
              screen showed no rows for 1 ms or longer (the longest time),
  processor time and peak memory of the whole session.
The host's screen is complete once its count line has lost the running
markers ("+" reading, "..." a pass) and its count is what the batch host
counts for the filter (a screen read in pieces may show a new prompt above
the last filter's count line). fzf shows no such marker, so its
complete screen is the one whose count is what `fzf --filter` counts for the
filter (counted once before the sessions). A process of its own empties the
terminal as bytes come and stamps them: times are taken when the bytes that
complete the screen arrive, so the emulator's own parsing is left out and
never holds a program up; bytes that follow within 1 ms belong to the same
screen.
"""
import fcntl
import os
import re
import select
import shlex
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

import pyte

COLS, ROWS = 120, 40
SUBSTRING_WORDS = ["share", "conf", "bin"]
IN_ORDER_WORDS = ["shr", "cnf", "usb"]
BURST_GAP = 0.015
QUIET = 0.001  # bytes within this of the last belong to the same screen
COUNT_LINE = re.compile(r"^(.)\s*(\d+)/(\d+)")
HOST_COUNT_LINE = re.compile(r"^\s*[\d,]+/([\d,]+) of [\d,]+")
RECORD = struct.Struct("<dI")  # the reader's stamp and the size of what it read
F_SETPIPE_SZ = 1031


class TimedOut(Exception):
    """A screen that did not come within the limit; the first lines of the
    screen there was."""


class Program:
    """How one program is started, how its filters are written and when its
    screen is complete."""

    name = ""
    prefixes = {}

    def argv(self):
        raise NotImplementedError

    def complete(self, screen, text):
        raise NotImplementedError

    def count(self, screen):
        match = COUNT_LINE.match(screen.line(1))
        return int(match.group(2)) if match else None


class Picker(Program):
    prefixes = {"substring": "*", "in order": "**"}

    def __init__(self, host, threads, expected, extra=()):
        self.host = host
        self.threads = threads
        self.extra = list(extra)
        self.name = ("siftkit-host" if threads == 0 else
                     f"siftkit-host, {threads} thread{'s' if threads > 1 else ''}")
        self.expected = expected

    def argv(self):
        threads = ["--threads", str(self.threads)] if self.threads else []
        return [self.host, "--interactive", "--stdin"] + threads + self.extra

    def count(self, screen):
        # "  PLACE/MATCHES of ENTRIES", the numbers grouped by commas.
        match = HOST_COUNT_LINE.match(screen.line(1))
        return int(match.group(1).replace(",", "")) if match else None

    def count(self, screen):
        # "  PLACE/MATCHES of ENTRIES", the numbers grouped by commas.
        match = HOST_COUNT_LINE.match(screen.line(1))
        return int(match.group(1).replace(",", "")) if match else None

    def complete(self, screen, text):
        # The count must be the batch host's too: a frame read in pieces can
        # show the new prompt above the count line of the filter before.
        status = screen.line(1)
        return (screen.line(0) == ("> " + text).rstrip() and HOST_COUNT_LINE.match(status) is not None
                and "..." not in status and "+" not in status and self.count(screen) == self.expected[text])


def batch_counts(host, entries, texts):
    """What the batch host matches of the entries for each filter."""
    counts = {}
    for text in texts:
        if text == "":
            counts[text] = total(entries)
            continue
        with open(entries, "rb") as f:
            out = subprocess.run([host, "--stdin", "--", text], stdin=f, stdout=subprocess.PIPE).stdout
        counts[text] = out.count(b"\n")
    return counts

    def count(self, screen):
        # The selected row's place, the rows that match, the entries.
        match = HOST_COUNT_LINE.match(screen.line(1))
        return int(match.group(1).replace(",", "")) if match else None


class Fzf(Program):
    prefixes = {"substring": "'", "in order": ""}

    def __init__(self, path, entries, texts):
        self.path = path
        version = subprocess.run([path, "--version"], stdout=subprocess.PIPE, text=True).stdout.split()
        self.name = "fzf " + (version[0] if version else "")
        # What fzf finds for each filter, as its own batch mode counts it.
        self.expected = {}
        with open(entries, "rb") as f:
            total = sum(1 for _ in f)
        for text in texts:
            if text == "":
                self.expected[text] = total
                continue
            with open(entries, "rb") as f:
                out = subprocess.run([path, "--filter", text, "--no-sort"], stdin=f, stdout=subprocess.PIPE).stdout
            self.expected[text] = out.count(b"\n")

    def argv(self):
        return [self.path, "--layout=reverse"]

    def complete(self, screen, text):
        match = COUNT_LINE.match(screen.line(1))
        return (screen.line(0) == ("> " + text).rstrip() and match is not None and match.group(1) == " "
                and "%)" not in screen.line(1) and int(match.group(2)) == self.expected[text])


class Terminal:
    def __init__(self, argv, entries):
        self.screen = pyte.Screen(COLS, ROWS)
        self.stream = pyte.ByteStream(self.screen)
        self.started = time.monotonic()
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
        self.pid = os.fork()
        if self.pid == 0:
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
            os.dup2(os.open(entries, os.O_RDONLY), 0)
            os.dup2(os.open(os.devnull, os.O_WRONLY), 1)
            os.dup2(slave, 2)
            os.environ.update(TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8")
            os.environ.pop("FZF_DEFAULT_OPTS", None)
            os.execv(argv[0], argv)
        os.close(slave)
        self.fd = master
        # A reader process of its own empties the terminal as soon as bytes
        # come and stamps each read: a program that writes its screen
        # while holding a lock of its own must not wait on the emulator's
        # parsing, which no real terminal is as slow at.
        pipe, out = os.pipe()
        try:
            fcntl.fcntl(out, F_SETPIPE_SZ, 1 << 20)
        except OSError:
            pass
        self.reader = os.fork()
        if self.reader == 0:
            os.close(pipe)
            while True:
                try:
                    data = os.read(master, 1 << 16)
                except OSError:  # EIO once the program has ended
                    data = b""
                if not data:
                    os._exit(0)
                os.write(out, RECORD.pack(time.monotonic(), len(data)) + data)
        os.close(out)
        self.pipe = pipe
        self.pending = b""
        self.last_arrival = self.started
        self.empty_since = None
        self.empty_spans = []

    def line(self, row):
        # The list's part: a preview beside it starts at its border.
        return self.screen.display[row].split("\u2502")[0].rstrip()

    def rows_empty(self):
        return all(not self.line(row).strip() for row in range(2, ROWS))

    def record(self):
        """The next stamped read when the reader has passed all of it."""
        if len(self.pending) < RECORD.size:
            return None
        stamp, size = RECORD.unpack_from(self.pending)
        if len(self.pending) < RECORD.size + size:
            return None
        data = self.pending[RECORD.size:RECORD.size + size]
        self.pending = self.pending[RECORD.size + size:]
        return stamp, data

    def feed(self, timeout):
        """Takes one read that arrived, waiting up to TIMEOUT for it;
        answers its arrival time or None. Notes how long the rows stayed
        empty."""
        end = time.monotonic() + timeout
        got = self.record()
        while got is None:
            ready, _, _ = select.select([self.pipe], [], [], max(0.0, end - time.monotonic()))
            if not ready:
                return None
            data = os.read(self.pipe, 1 << 20)
            if not data:
                return None
            self.pending += data
            got = self.record()
        arrived, data = got
        self.last_arrival = arrived
        self.stream.feed(data)
        if self.rows_empty():
            if self.empty_since is None:
                self.empty_since = arrived
        elif self.empty_since is not None:
            self.empty_spans.append(arrived - self.empty_since)
            self.empty_since = None
        return arrived

    def wait(self, done, whole=True, limit=120.0):
        """Feeds output until a screen makes done() hold; answers when its
        last bytes arrived. With WHOLE a screen is what has come when no
        more bytes follow within QUIET: a frame that the terminal passes on
        in pieces is judged whole, never by its first rows alone; without,
        every read is looked at (for the echo: the prompt shows the key
        once its own bytes are in)."""
        end = time.monotonic() + limit
        arrived = None
        if not self.pending and not select.select([self.pipe], [], [], 0)[0] and done():
            return self.last_arrival  # the screen as it stands, all of it in
        while True:
            now = time.monotonic()
            if now > end:
                raise TimedOut("\n".join(line.rstrip() for line in self.screen.display[:4]))
            wait_for = end - now if arrived is None else arrived + QUIET + 0.0002 - now
            got = self.feed(max(0.0, wait_for))
            if got is not None:
                arrived = got
                if not whole and done():
                    return arrived
            elif arrived is not None:
                if done():
                    return arrived
                arrived = None

    def kill(self):
        os.kill(self.pid, signal.SIGKILL)
        os.waitpid(self.pid, 0)
        os.close(self.fd)
        os.waitpid(self.reader, 0)
        os.close(self.pipe)

    def close(self):
        os.write(self.fd, b"\x1b")
        _, _, usage = os.wait4(self.pid, 0)
        os.close(self.fd)
        os.waitpid(self.reader, 0)
        os.close(self.pipe)
        return usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0


def key_plan(prefixes):
    """(key, filter after it, row) for the keys awaited one at a time."""
    plan = []
    for mode, words in (("substring", SUBSTRING_WORDS), ("in order", IN_ORDER_WORDS)):
        prefix = prefixes[mode]
        text = ""
        for word in words:
            for char in prefix:
                text += char
                plan.append((char, text, "prefix"))
            for char in word:
                text += char
                plan.append((char, text, mode))
            while text:
                text = text[:-1]
                plan.append(("\x7f", text, "Backspace to the empty filter" if not text
                             else "Backspace to a recent filter"))
    return plan


def burst_words(prefixes):
    return [prefixes["substring"] + word for word in SUBSTRING_WORDS]


def all_texts(prefixes):
    return sorted({text for _, text, _ in key_plan(prefixes)} | set(burst_words(prefixes)) | {""})


def session(program, entries):
    term = Terminal(program.argv(), entries)
    try:
        return keys_of_session(program, entries, term)
    except TimedOut:
        term.kill()
        raise


def keys_of_session(program, entries, term):
    result = {"start": [(term.wait(lambda: program.complete(term, "") and
                                   program.count(term) == total(entries)) - term.started) * 1000]}
    flashes, keys = [], 0
    before = program.count(term)
    for key, text, row in key_plan(program.prefixes):
        term.empty_spans, term.empty_since = [], None
        start = time.monotonic()
        os.write(term.fd, key.encode())
        if row == "Backspace to a recent filter":
            # A remembered result is shown at once and confirmed by a pass:
            # the first screen with the filter's rows, whether or not its
            # count line still says that the pass runs.
            shown = term.wait(lambda: term.line(0) == ("> " + text).rstrip() and program.count(term) == program.expected[text])
            result.setdefault("recent shown", []).append((shown - start) * 1000)
        done = term.wait(lambda: program.complete(term, text))
        result.setdefault(row, []).append((done - start) * 1000)
        after = program.count(term)
        if before and after:
            keys += 1
            longest = max(term.empty_spans, default=0.0)
            if longest >= QUIET:
                flashes.append(longest * 1000)
        before = after
    result["keys"] = keys
    result["flashes"] = flashes
    # Bursts: keys 15 ms apart, each awaited only until the prompt shows it.
    for word in burst_words(program.prefixes):
        text = ""
        for keys_typed, final in ((word, word), ("\x7f" * len(word), "")):
            for key in keys_typed:
                text = text[:-1] if key == "\x7f" else text + key
                start = time.monotonic()
                os.write(term.fd, key.encode())
                shown = term.wait(lambda: term.line(0) == ("> " + text).rstrip(), whole=False)
                result.setdefault("echo", []).append((shown - start) * 1000)
                time.sleep(max(0.0, BURST_GAP - (time.monotonic() - start)))
            done = term.wait(lambda: program.complete(term, final))
            if final:
                result.setdefault("burst", []).append((done - start) * 1000)
    result["cpu"], result["memory"] = term.close()
    return result


_totals = {}


def total(entries):
    if entries not in _totals:
        with open(entries, "rb") as f:
            _totals[entries] = sum(1 for _ in f)
    return _totals[entries]


def cell(results, row):
    values = [statistics.median(r[row]) for r in results if r.get(row)]
    if not values:
        return "-"
    top = max(max(r[row]) for r in results if r.get(row))
    return f"{statistics.median(values):.1f} ms ({top:.1f})"


def report(count, programs, results, rounds):
    programs = [p for p in programs if results[p.name]]
    if not programs:
        return
    names = [p.name for p in programs]
    print(f"\n{count:,} entries, {rounds} round{'s' if rounds > 1 else ''}"
          f" (host filters *WORD and **WORD, fzf 'WORD and WORD)\n")
    print("| row | " + " | ".join(names) + " |")
    print("|---|" + "---|" * len(names))
    rows = [("start to a complete screen", "start"), ("key to complete screen, substring", "substring"),
            ("key to complete screen, in order", "in order"),
            ("Backspace to a recent filter", "Backspace to a recent filter"),
            ("Backspace to a recent filter, its rows on screen", "recent shown"),
            ("Backspace to the empty filter", "Backspace to the empty filter"),
            ("last key of a burst (15 ms apart)", "burst"), ("echo while passes run", "echo")]
    for title, row in rows:
        print(f"| {title} | " + " | ".join(cell(results[p.name], row) for p in programs) + " |")
    flashes = []
    for p in programs:
        shown = [len(r["flashes"]) for r in results[p.name]]
        longest = max((max(r["flashes"], default=0.0) for r in results[p.name]), default=0.0)
        keys = results[p.name][0]["keys"]
        flashes.append(f"{statistics.median(shown):g} of {keys}" + (f" (longest {longest:.1f} ms)" if longest else ""))
    print("| keys that showed an empty list | " + " | ".join(flashes) + " |")
    print("| processor time, peak memory | " + " | ".join(
        f"{statistics.median(r['cpu'] for r in results[p.name]):.2f} s, "
        f"{statistics.median(r['memory'] for r in results[p.name]):.0f} MB" for p in programs) + " |")
    sys.stdout.flush()


def main():
    args = sys.argv[1:]
    rounds, extra, alone = 1, [], False
    threads = sorted({1, os.cpu_count() or 1})
    while args[:1] in (["--rounds"], ["--threads"], ["--host-args"], ["--alone"]):
        if args[0] == "--alone":
            alone, args = True, args[1:]
        elif len(args) > 1 and args[0] == "--rounds":
            rounds, args = int(args[1]), args[2:]
        elif len(args) > 1 and args[0] == "--threads":
            threads, args = [int(t) for t in args[1].split(",")], args[2:]
        elif len(args) > 1:
            extra, args = shlex.split(args[1]), args[2:]
        else:
            break
    if len(args) < 3:
        raise SystemExit(__doc__)
    host, names, counts = args[0], args[1], [int(c) for c in args[2:]]
    fzf = None if alone else shutil.which("fzf")
    if fzf is None and not alone:
        print("fzf is not installed (scripts/install-deps.sh bench installs it): the host alone")
    with open(names, "rb") as f:
        lines = f.read().splitlines()
    for count in counts:
        with tempfile.NamedTemporaryFile(delete=False) as f:
            for i in range(count):
                f.write(lines[i % len(lines)] + b"\n")
            entries = f.name
        try:
            expected = batch_counts(host, entries, all_texts(Picker.prefixes))
            programs = [Picker(host, t, expected, extra) for t in threads]
            if fzf is not None:
                programs.append(Fzf(fzf, entries, all_texts(Fzf.prefixes)))
            results = {p.name: [] for p in programs}
            for _ in range(rounds):
                for p in programs:  # by turns, so a busy moment hits both
                    try:
                        results[p.name].append(session(p, entries))
                    except TimedOut as screen:
                        print(f"{p.name}, {count:,} entries: a round left out, no complete screen within"
                              f" 120 s; the screen was:\n{screen}")
            report(count, programs, results, rounds)
        finally:
            os.unlink(entries)


if __name__ == "__main__":
    main()
