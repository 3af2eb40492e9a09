#!/usr/bin/env python3
"""Times short commands against each other, interleaved:

    bench/interleave.py ROUNDS "COMMAND ..." "COMMAND ..." ...

Each round runs every command once, in a new random order, so that the
fast and slow phases of a shared machine fall on all of them alike, where
hyperfine runs one command's runs after the other's. A command's output
goes to /dev/null. Prints each command's median and tenth percentile of
the wall clock, and its median processor time (user and system, from
wait4), in milliseconds. Python's own start is not in the times: the
clock runs from posix_spawn to the child's end."""
import os
import random
import shlex
import statistics
import sys
import time


def run(argv, devnull):
    start = time.perf_counter()
    pid = os.posix_spawnp(argv[0], argv, os.environ,
                          file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1), (os.POSIX_SPAWN_DUP2, devnull, 2)])
    _, _, usage = os.wait4(pid, 0)
    return time.perf_counter() - start, usage.ru_utime + usage.ru_stime


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    rounds = int(sys.argv[1])
    commands = [shlex.split(c) for c in sys.argv[2:]]
    devnull = os.open(os.devnull, os.O_WRONLY)
    wall = [[] for _ in commands]
    cpu = [[] for _ in commands]
    for argv in commands:
        for _ in range(3):
            run(argv, devnull)
    for _ in range(rounds):
        order = list(range(len(commands)))
        random.shuffle(order)
        for i in order:
            w, c = run(commands[i], devnull)
            wall[i].append(w)
            cpu[i].append(c)
    for i, text in enumerate(sys.argv[2:]):
        w = sorted(wall[i])
        print(f"{text[:60]:60s} median {statistics.median(w) * 1e3:8.3f} ms  p10 {w[len(w) // 10] * 1e3:8.3f}"
              f"  processor {statistics.median(cpu[i]) * 1e3:8.3f}")


main()
