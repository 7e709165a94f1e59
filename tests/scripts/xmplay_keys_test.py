#!/usr/bin/env python3
"""xmplay's keys under a pseudo-terminal, on SDL's dummy driver: a table of key sequences,
each checked against the status line (and the meters) that xmplay redraws. Positions are
compared with xmrender's --positions file of the same song.

usage: xmplay_keys_test.py XMPLAY BUSY.XM POSITIONS WORKDIR"""
import fcntl
import os
import re
import select
import struct
import subprocess
import sys
import termios
import time

xmplay, module, positions_path, workdir = sys.argv[1:5]
positions = [tuple(int(v) for v in line.split()[1:]) for line in open(positions_path)]
STATUS = re.compile(rb"order +(\d+)/(\d+)  pattern +(\d+)  row +(\d+)/(\d+)  speed +(\d+) +(\d+) BPM  voices +(\d+)  "
                    rb"(\d+:\d\d)(?: / \d+:\d\d|  pass \d+)?(  paused)?")
METERS = re.compile(rb"levels ([^\x1b\r\n]*)")
RIGHT, LEFT, UP, HOME = "\x1b[C", "\x1b[D", "\x1b[A", "\x1b[H"


def block_time(block):
    seconds = block * 884 // 44100
    return "%d:%02d" % (seconds // 60, seconds % 60)


class Run:
    def __init__(self, name, args, columns):
        self.name = name
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
        os.set_blocking(self.master, False)

        def take_terminal():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.process = subprocess.Popen([xmplay] + args, stdin=slave, stdout=slave, stderr=slave, cwd=workdir,
                                        env=dict(os.environ, SDL_AUDIODRIVER="dummy"), preexec_fn=take_terminal)
        os.close(slave)
        self.output = b""

    def fail(self, message):
        self.process.kill()
        print("FAIL: %s: %s" % (self.name, message))
        print("--- last terminal output ---")
        print(self.output[-2000:].decode(errors="replace"))
        sys.exit(1)

    def read(self):
        ready, _, _ = select.select([self.master], [], [], 0.05)
        if ready:
            try:
                self.output += os.read(self.master, 65536)
            except OSError:
                pass

    def statuses(self):
        return STATUS.findall(self.output)

    # Waits (with a generous guard against a hang, not a timing check) until `test` holds
    # for the latest status; returns that status.
    def wait_for(self, what, test, guard=30):
        deadline = time.monotonic() + guard
        while True:
            found = self.statuses()
            if found and test(found[-1]):
                return found[-1]
            if time.monotonic() > deadline or self.process.poll() is not None:
                self.fail("no status with " + what)
            self.read()

    def redraws(self, count):
        start = len(self.statuses())
        self.wait_for("%d more redraws" % count, lambda s: len(self.statuses()) >= start + count)
        return self.statuses()[start:]

    def key(self, keys):
        os.write(self.master, keys.encode())

    def finish(self):
        self.key("q")
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.fail("q did not end it")
        while True:
            before = len(self.output)
            self.read()
            if len(self.output) == before:
                break
        if self.process.returncode != 0:
            self.fail("exit status %d" % self.process.returncode)


def order(s): return int(s[0])
def row(s): return int(s[3])
def paused(s): return s[9] != b""


def at(o, r):
    return lambda s: paused(s) and order(s) == o and row(s) == r


# The block in which order 1 first starts, as the render records it.
b1 = next(i for i, p in enumerate(positions) if p[0] == 1)


def pause_holds(run):
    run.wait_for("playing", lambda s: not paused(s))
    run.key(" ")
    held = run.wait_for("paused", paused)
    again = run.redraws(10)
    if any(s != held for s in again):
        run.fail("the position moved while paused: %s" % again)
    run.key(" ")
    run.wait_for("playing again, further on", lambda s: not paused(s) and s[8] + s[3] != held[8] + held[3])


def orders_and_seeks(run):
    run.wait_for("playing", lambda s: not paused(s))
    run.key(" ")
    run.wait_for("paused", paused)
    run.key(RIGHT)
    s = run.wait_for("order 1 row 0", at(1, 0))
    if s[8].decode() != block_time(b1):
        run.fail("order 1 at %s, the render has it at %s" % (s[8].decode(), block_time(b1)))
    # Keys read together go on from each other: two orders on, then two back.
    run.key(RIGHT + RIGHT)
    run.wait_for("order 3 row 0", at(3, 0))
    run.key(LEFT + LEFT)
    run.wait_for("order 1 row 0 again", at(1, 0))
    # Up: 10 s on, at the block that holds that second; the position shown is the one the
    # render records for the block before it.
    target = int((b1 * 884 / 44100 + 10) * 44100 / 884)
    o, r = positions[target - 1]
    run.key(UP)
    s = run.wait_for("order %d row %d (block %d)" % (o, r, target), at(o, r))
    if s[8].decode() != block_time(target):
        run.fail("the seek shows %s, block %d is at %s" % (s[8].decode(), target, block_time(target)))
    run.key(HOME)
    run.wait_for("the start", lambda s: paused(s) and s[8] == b"0:00")


def mutes_in_meters(run):
    def meters():
        found = METERS.findall(run.output)
        return found[-1].decode() if found else ""

    def wait_meters(what, test):
        deadline = time.monotonic() + 30
        while not test(meters()):
            if time.monotonic() > deadline:
                run.fail("meters never showed " + what + ": " + meters())
            run.read()

    def wait_status(what, text):
        deadline = time.monotonic() + 30
        while not re.search(rb"voices +\d+  [^\r\n]*" + re.escape(text.encode()) + rb"  busy test module", run.output[-300:]):
            if time.monotonic() > deadline:
                run.fail("the status never showed " + what)
            run.read()

    run.wait_for("playing", lambda s: not paused(s))
    # Nothing chosen: s does nothing.
    run.key("s")
    run.key("1")
    wait_meters("channel 1 muted", lambda m: re.fullmatch(r" m\S\S\S \S\S\S\S", m) and m.count("m") == 1)
    wait_status("channel 1 chosen", "  ch 1")
    run.key("3")
    wait_meters("channels 1 and 3 muted", lambda m: re.fullmatch(r" m\Sm\S \S\S\S\S", m) and m.count("m") == 2)
    wait_status("channel 3 chosen", "  ch 3")
    run.key("s")
    wait_meters("channel 3 alone", lambda m: re.fullmatch(r" mm[^m]m mmmm", m))
    wait_status("channel 3 alone", "  ch 3 solo")
    # Again: every channel, as the keys' help says.
    run.key("s")
    wait_meters("every channel back", lambda m: re.fullmatch(r" \S{4} \S{4}", m) and m.count("m") == 0)
    wait_status("channel 3 chosen, no solo", "  ch 3")


def keys_toggle(run):
    # The keys go under the status while ? is on: after every redraw, until ? again.
    def after_each(count):
        at = [m.end() for m in STATUS.finditer(run.output)][-count - 1:]
        return [run.output[a:b] for a, b in zip(at, at[1:])]

    def wait_keys(what, test):
        deadline = time.monotonic() + 30
        while not (len(after_each(4)) == 4 and all(test(b"keys: Space" in part) for part in after_each(4))):
            if time.monotonic() > deadline:
                run.fail("never " + what)
            run.read()

    run.wait_for("playing", lambda s: not paused(s))
    wait_keys("without the keys at the start", lambda shown: not shown)
    run.key("?")
    wait_keys("the keys under every redraw", lambda shown: shown)
    run.key("?")
    wait_keys("the keys gone again", lambda shown: not shown)
    if b"\x1b[J" not in run.output[-2000:]:
        run.fail("the keys were not erased")


def flow_control_off(run):
    # Ctrl-S is a key like any other, not a terminal's stop: the redraws go on, q works.
    run.wait_for("playing", lambda s: not paused(s))
    run.key("\x13")
    run.redraws(20)


def narrow_lines(run):
    deadline = time.monotonic() + 30
    while run.output.count(b"\x1b[A") < 5:
        if time.monotonic() > deadline:
            run.fail("fewer than 5 redraws")
        run.read()
    for line in re.split(rb"[\r\n]", run.output):
        text = re.sub(rb"\x1b\[[0-9]*[A-Za-z]", b"", line)
        if len(text) > 39:
            run.fail("a line of %d columns on a terminal of 40: %r" % (len(text), text))


def next_and_previous_file(run):
    run.wait_for("playing", lambda s: not paused(s))
    run.key("n")
    run.wait_for("the second file", lambda s: b"[2/2] " in run.output)
    mark = len(run.output)
    run.key("p")
    run.wait_for("the first file again", lambda s: b"[1/2] " in run.output[mark:])


cases = [
    ("pause holds the position", ["--loop", "busy.xm"], 200, pause_holds),
    ("orders and seeks land where the render has them", ["--loop", "busy.xm"], 200, orders_and_seeks),
    ("mutes and solo show in the meters", ["--loop", "--meters", "busy.xm"], 200, mutes_in_meters),
    ("? shows the keys and hides them", ["--loop", "busy.xm"], 200, keys_toggle),
    ("Ctrl-S holds nothing", ["--loop", "busy.xm"], 200, flow_control_off),
    ("lines are cut to the terminal's width", ["--loop", "--meters", "busy.xm"], 40, narrow_lines),
    ("n and p change the file", ["--loop", "busy.xm", "busy.xm"], 200, next_and_previous_file),
]
for name, args, columns, steps in cases:
    run = Run(name, args, columns)
    steps(run)
    last = run.statuses()[-1] if run.statuses() else None
    run.finish()
    # The last line is the last position heard, not the song's start.
    tail = run.output.rstrip().splitlines()[-1]
    final = STATUS.findall(tail)
    if columns < 100:
        print("%s: ok" % name)
        continue
    if not final or (last and final[-1][:9] != last[:9] and order(final[-1]) == 0 and row(final[-1]) == 0):
        run.fail("last line: %r" % tail)
    print("%s: ok" % name)
