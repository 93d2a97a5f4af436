#!/usr/bin/python3
"""Key-to-screen times of the interactive siftkit-host through a pseudo-terminal.

Usage: bench/interactive_latency.py HOST NAMES COUNT [COUNT ...]

For each COUNT the host reads COUNT lines of NAMES (repeated from the top when
the file is shorter) on standard input, in a 120x40 terminal that pyte
emulates. Then, one key at a time, words are typed and deleted again; for each
key it measures
  echo:  from writing the key to the screen's prompt showing the new filter,
  final: from writing the key to the screen showing that filter's complete
         result (the status line without the running marker).
A second round types the same keys 15 ms apart without waiting for any pass,
and measures the echo of each: the prompt must not wait on a pass.
Figures are medians over the keys, in milliseconds.
"""
import fcntl
import os
import select
import statistics
import struct
import sys
import tempfile
import termios
import time

import pyte

COLS, ROWS = 120, 40
WORDS = ["share", "lib", "conf", "doc", "bin", "usr"]


def keys():
    out = []
    for word in WORDS:
        out += list(word)
        out += ["\x7f"] * len(word)
    return out


class Terminal:
    def __init__(self, host, entries):
        self.screen = pyte.Screen(COLS, ROWS)
        self.stream = pyte.ByteStream(self.screen)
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
            os.execv(host, [host, "--interactive", "--stdin"])
        os.close(slave)
        self.fd = master

    def line(self, row):
        return self.screen.display[row].rstrip()

    def wait(self, done, limit=60.0):
        """Feeds output until done() holds; answers when the bytes that made
        it hold arrived (the emulator's own parsing time left out)."""
        end = time.monotonic() + limit
        arrived = time.monotonic()
        while not done():
            left = end - time.monotonic()
            if left <= 0:
                raise SystemExit("timed out; screen:\n" + "\n".join(self.screen.display[:4]))
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                data = os.read(self.fd, 1 << 16)
                arrived = time.monotonic()
                self.stream.feed(data)
        return arrived

    def settled(self, filter_text):
        status = self.line(1)
        return self.line(0) == ("> " + filter_text).rstrip() and "..." not in status and "+" not in status

    def close(self):
        os.write(self.fd, b"\x1b")
        os.waitpid(self.pid, 0)
        os.close(self.fd)


def type_keys(term, settle):
    """Types the keys; answers the echo times, the result times (with
    settle) and the filter left."""
    echo, final = [], []
    text = ""
    for key in keys():
        text = text[:-1] if key == "\x7f" else text + key
        start = time.monotonic()
        os.write(term.fd, key.encode())
        shown = term.wait(lambda: term.line(0) == ("> " + text).rstrip())
        echo.append((shown - start) * 1000)
        if settle:
            final.append((term.wait(lambda: term.settled(text)) - start) * 1000)
        else:
            time.sleep(max(0.0, 0.015 - (time.monotonic() - start)))
    return echo, final, text


def measure(host, names, count):
    with open(names, "rb") as f:
        lines = f.read().splitlines()
    with tempfile.NamedTemporaryFile(delete=False) as f:
        for i in range(count):
            f.write(lines[i % len(lines)] + b"\n")
        entries = f.name
    try:
        term = Terminal(host, entries)
        term.wait(lambda: term.line(1).strip() == f"{count}/{count}")
        # One key at a time, each awaited to its complete result.
        echo, final, text = type_keys(term, settle=True)
        # Typed faster than the passes finish: only the echo is awaited.
        fast_echo, _, text = type_keys(term, settle=False)
        term.wait(lambda: term.settled(text))
        term.close()
    finally:
        os.unlink(entries)
    print(f"{count:>9} entries: key to result median {statistics.median(final):6.1f} ms"
          f" (max {max(final):6.1f}), echo median {statistics.median(echo):5.1f} ms,"
          f" echo while passes run median {statistics.median(fast_echo):5.1f} ms"
          f" (max {max(fast_echo):5.1f}); {len(final)} keys")


def main():
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    for count in sys.argv[3:]:
        measure(sys.argv[1], sys.argv[2], int(count))


if __name__ == "__main__":
    main()
