#!/usr/bin/env python3
"""Runs the progress benchmark's commands, interleaved, and prints the table.

Called by bench/progress.sh, which makes the inputs and writes the commands
as JSON: {"runs": N, "groups": [{"name": ..., "kind": "display"|"ffmpeg",
"a": {"argv": [...], "tty": bool, "out": DIR}, "b": {...}}]}. For each group
the two commands run one after the other, RUNS times (ABAB...), each into its
output folder emptied first. Each run's figures go to standard error as it ends.

Each run is measured here rather than through /usr/bin/time: the wall time
from the fork to the exit; the child's own user + system CPU time and peak
resident set size from wait4; and the CPU time of its main thread, which
runs the event loop (and the start-up before it), sampled from /proc: what
the display costs on its own thread, apart from the load-dependent spread
of the encode's CPU time. A tty run gets a real pseudo-terminal, 100x40, as
standard input, output and error, and its output is read as fast as it
comes (as a terminal would) and dropped; any other run has /dev/null as
standard input and a file as standard output and error.

The episode's folder is watched with inotify: the encode ends when the
muxer closes the temporary file it wrote (the first close after writing in
that folder; the program keeps a descriptor of its own open until the
commit), and the program puts the episode in place (a rename) once the
display has ended. The time between the two, the
tail, is the settle of the bar in the interactive display (up to 500 ms) and
a few milliseconds in plain mode; "wall - tail" is the run without it.
"""
import ctypes
import fcntl
import json
import os
import pty
import select
import statistics
import struct
import sys
import termios
import time

IN_CLOSE_WRITE = 0x00000008
IN_MOVED_TO = 0x00000080

libc = ctypes.CDLL(None, use_errno=True)


def watch(folder):
    fd = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
    if fd < 0 or libc.inotify_add_watch(fd, folder.encode(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0:
        raise OSError(ctypes.get_errno(), "inotify")
    return fd


def events(fd):
    """The (mask, name) of the events waiting on the inotify descriptor."""
    out = []
    try:
        data = os.read(fd, 65536)
    except BlockingIOError:
        return out
    at = 0
    while at < len(data):
        _, mask, _, length = struct.unpack_from("iIII", data, at)
        name = data[at + 16 : at + 16 + length].rstrip(b"\0").decode()
        out.append((mask, name))
        at += 16 + length
    return out


def main_thread_cpu(pid, last):
    """The CPU time of the process's main thread, which runs the event loop
    (the launcher execs the engine in the same process); last once it has
    gone. Sampled every 50 ms, it misses at most the last 50 ms."""
    try:
        with open(f"/proc/{pid}/task/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return last
    if fields[0] == "Z":
        return last
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def run(spec, log):
    """Runs one command to its end: wall, cpu, peak (KiB) and tail (or None)."""
    folder = spec["out"]
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        os.unlink(os.path.join(folder, name))
    ino = watch(folder)
    encoded = renamed = None
    start = time.monotonic()
    if spec["tty"]:
        pid, master = pty.fork()
        if pid == 0:
            fcntl.ioctl(1, termios.TIOCSWINSZ, struct.pack("HHHH", 40, 100, 0, 0))
            os.execv(spec["argv"][0], spec["argv"])
    else:
        master = None
        pid = os.fork()
        if pid == 0:
            null = os.open(os.devnull, os.O_RDONLY)
            out = os.open(log, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
            os.dup2(null, 0)
            os.dup2(out, 1)
            os.dup2(out, 2)
            os.execv(spec["argv"][0], spec["argv"])
    exited = os.pidfd_open(pid)
    fds = [exited, ino] + ([master] if master is not None else [])
    loop_cpu = 0.0
    while True:
        ready, _, _ = select.select(fds, [], [], 0.05)
        now = time.monotonic()
        loop_cpu = main_thread_cpu(pid, loop_cpu)
        if ino in ready:
            for mask, name in events(ino):
                if mask & IN_CLOSE_WRITE and encoded is None:
                    encoded = now
                if mask & IN_MOVED_TO:
                    renamed = now
        if master is not None and master in ready:
            try:
                if not os.read(master, 65536):
                    fds.remove(master)
            except OSError:  # EIO: the terminal's last user has gone
                fds.remove(master)
        if exited in ready:
            break
    _, status, usage = os.wait4(pid, 0)
    wall = time.monotonic() - start
    for fd in [exited, ino] + ([master] if master is not None else []):
        os.close(fd)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"failed (status {os.waitstatus_to_exitcode(status)}): {' '.join(spec['argv'])}")
    tail = renamed - encoded if renamed is not None and encoded is not None else None
    return {
        "wall": wall,
        "cpu": usage.ru_utime + usage.ru_stime,
        "peak": usage.ru_maxrss,
        "tail": tail,
        "loop": loop_cpu,
    }


def median_ratio(a, b, key):
    return statistics.median(x[key] / y[key] for x, y in zip(a, b))


def main():
    plan = json.load(open(sys.argv[1]))
    log = sys.argv[2]
    runs = plan["runs"]
    display, ffmpeg = [], []
    for group in plan["groups"]:
        a, b = [], []
        for i in range(runs):
            a.append(run(group["a"], log))
            b.append(run(group["b"], log))
            print(f"  {group['name']} {i + 1}/{runs}: wall {a[-1]['wall']:.3f} s / {b[-1]['wall']:.3f} s,"
                  f" CPU {a[-1]['cpu']:.3f} s / {b[-1]['cpu']:.3f} s", file=sys.stderr)
        (display if group["kind"] == "display" else ffmpeg).append((group["name"], a, b))

    med = lambda rows, key: statistics.median(r[key] for r in rows)
    if display:
        print(f"Interactive (a pty, 60 frames/s) against plain mode, median of {runs} interleaved runs;")
        print("ratios are medians of the interactive/plain ratio of each pair; 'net' is wall - tail;")
        print("the loop thread is the main thread, start-up included.")
        print()
        print("| master | plain wall | plain CPU | interactive wall | interactive CPU | tail (settle) |"
              " CPU ratio | wall ratio | net wall ratio | loop thread CPU |")
        print("|---|---|---|---|---|---|---|---|---|---|")
        for name, tty, plain in display:
            net = lambda rows: [dict(r, net=r["wall"] - r["tail"]) for r in rows]
            print(f"| {name} | {med(plain, 'wall'):.3f} s | {med(plain, 'cpu'):.3f} s"
                  f" | {med(tty, 'wall'):.3f} s | {med(tty, 'cpu'):.3f} s"
                  f" | {med(tty, 'tail') * 1000:.0f} ms (plain {med(plain, 'tail') * 1000:.0f} ms)"
                  f" | {median_ratio(tty, plain, 'cpu'):.3f} | {median_ratio(tty, plain, 'wall'):.3f}"
                  f" | {median_ratio(net(tty), net(plain), 'net'):.3f}"
                  f" | {med(tty, 'loop'):.2f} s (plain {med(plain, 'loop'):.2f} s) |")
        print()
    if ffmpeg:
        print(f"Plain mode against the ffmpeg command, median of {runs} interleaved runs;")
        print("ratios are medians of the program/ffmpeg ratio of each pair.")
        print()
        print("| case | program wall | ffmpeg wall | wall ratio | program peak | ffmpeg peak | peak ratio |"
              " program CPU | ffmpeg CPU | CPU ratio |")
        print("|---|---|---|---|---|---|---|---|---|---|")
        for name, prog, ffm in ffmpeg:
            print(f"| {name} | {med(prog, 'wall'):.3f} s | {med(ffm, 'wall'):.3f} s"
                  f" | {median_ratio(prog, ffm, 'wall'):.3f}"
                  f" | {med(prog, 'peak') / 1024:.1f} MB | {med(ffm, 'peak') / 1024:.1f} MB"
                  f" | {median_ratio(prog, ffm, 'peak'):.3f}"
                  f" | {med(prog, 'cpu'):.2f} s | {med(ffm, 'cpu'):.2f} s | {median_ratio(prog, ffm, 'cpu'):.3f} |")
        print()


if __name__ == "__main__":
    main()
