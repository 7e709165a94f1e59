#!/usr/bin/env python3
"""xmplay under a pseudo-terminal, started by an interactive dash as a user would: after
every signal that ends or stops it the terminal is as it was (canonical, echoing), the shell
lives on, and after a stop and `fg` xmplay has its keys again.

usage: terminal_test.py XMPLAY MODULE WORKDIR"""
import fcntl
import os
import re
import select
import signal
import subprocess
import sys
import termios
import time

xmplay, module, workdir = sys.argv[1:4]
master, slave = os.openpty()
os.set_blocking(master, False)
output = b""


def fail(message):
    print("FAIL: " + message)
    print("--- terminal output ---")
    print(output.decode(errors="replace"))
    sys.exit(1)


def take_controlling_terminal():
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


env = dict(os.environ, SDL_AUDIODRIVER="dummy", PS1="$ ", ENV="")
shell = subprocess.Popen(["dash", "-i"], stdin=slave, stdout=slave, stderr=slave, cwd=workdir, env=env,
                         preexec_fn=take_controlling_terminal)


def read_some(seconds):
    global output
    ready, _, _ = select.select([master], [], [], seconds)
    if ready:
        try:
            output += os.read(master, 65536)
        except OSError:
            pass


def wait_for(what, test, seconds=30):
    deadline = time.monotonic() + seconds
    while not test():
        if time.monotonic() > deadline:
            fail("gave up waiting for " + what)
        if shell.poll() is not None:
            fail("the shell exited (status %d) while waiting for %s" % (shell.returncode, what))
        read_some(0.02)


def cooked():
    lflag = termios.tcgetattr(slave)[3]
    return (lflag & termios.ICANON) != 0 and (lflag & termios.ECHO) != 0


def raw():
    return (termios.tcgetattr(slave)[3] & termios.ICANON) == 0


def type_line(text):
    os.write(master, text.encode() + b"\n")


def shell_answers(tag):
    mark = len(output)
    type_line("echo alive-" + tag)
    # The answer, not the echo of the command typed.
    wait_for("the shell to answer " + tag, lambda: re.search(rb"(?<!echo )alive-" + tag.encode() + rb"\r?\n", output[mark:]))


def player_pid():
    children = open("/proc/%d/task/%d/children" % (shell.pid, shell.pid)).read().split()
    for pid in children:
        try:
            if os.path.basename(os.readlink("/proc/%s/exe" % pid)) == "xmplay":
                return int(pid)
        except OSError:
            pass
    return None


def start_player(extra=""):
    type_line("%s --loop %s%s" % (xmplay, module, extra))
    wait_for("xmplay to take the keys", raw)


wait_for("the shell's prompt", lambda: b"$ " in output)
type_line("ulimit -c 0")   # Ctrl-\ would leave a core file
shell_answers("0")

# Ctrl-Z stops it with the terminal as it was; the shell lives on; fg gives the keys back,
# and q then ends it normally.
start_player()
os.write(master, b"\x1a")
wait_for("the terminal back after Ctrl-Z", cooked)
shell_answers("1")
type_line("fg")
wait_for("the keys back after fg", raw)
os.write(master, b"q")
wait_for("the terminal back after q", cooked)
shell_answers("2")
print("ok   Ctrl-Z: terminal restored, the shell lives, fg raw again, q restores it")

# Ctrl-\ (SIGQUIT) and Ctrl-C (SIGINT) from the keyboard.
for key, name, tag in ((b"\x1c", "Ctrl-\\ (SIGQUIT)", "quit"), (b"\x03", "Ctrl-C (SIGINT)", "int")):
    start_player()
    os.write(master, key)
    wait_for("the terminal back after " + name, cooked)
    shell_answers(tag)
    print("ok   %s: terminal restored" % name)

# Signals from elsewhere.
for number, name in ((signal.SIGUSR1, "SIGUSR1"), (signal.SIGTERM, "SIGTERM"), (signal.SIGHUP, "SIGHUP"),
                     (signal.SIGALRM, "SIGALRM")):
    start_player()
    pid = player_pid()
    if pid is None:
        fail("no xmplay process under the shell")
    os.kill(pid, number)
    wait_for("the terminal back after " + name, cooked)
    shell_answers(name)
    print("ok   %s: terminal restored" % name)

# q with stdout a closed pipe: the last status line meets SIGPIPE.
start_player(" | true")
os.write(master, b"q")
wait_for("the terminal back after SIGPIPE", cooked)
shell_answers("pipe")
print("ok   q with stdout a closed pipe (SIGPIPE): terminal restored")

type_line("exit")
shell.wait(timeout=30)
