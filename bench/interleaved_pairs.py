#!/usr/bin/env python3
"""Two commands timed as whole processes in interleaved pairs.

Usage: interleaved_pairs.py [--runs N] [--warmup N] NAME_A COMMAND_A NAME_B COMMAND_B

Each pair runs A and B one right after the other, A first in even pairs and
B first in odd ones, so that a change of the machine's load falls on both
alike, as it does not when all runs of A come before those of B. Each process is
spawned directly (no shell), its output to /dev/null, and timed from the
spawn to its end. Prints each command's median, minimum and maximum, the
ratio of the medians, the median of the pairs' ratios and the load average;
a command that fails ends the script with its status.
"""

import argparse
import os
import shlex
import statistics
import sys
import time


def run_once(argv, null):
    """The wall time in seconds of one run of argv, its output discarded."""
    actions = [(os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)]
    start = time.perf_counter()
    pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=actions)
    _, status = os.waitpid(pid, 0)
    elapsed = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f"{shlex.join(argv)} ended with status {code}")
    return elapsed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=40, help="pairs timed (40)")
    parser.add_argument("--warmup", type=int, default=5, help="pairs run first, not timed (5)")
    parser.add_argument("name_a")
    parser.add_argument("command_a")
    parser.add_argument("name_b")
    parser.add_argument("command_b")
    args = parser.parse_args()
    commands = [shlex.split(args.command_a), shlex.split(args.command_b)]
    times = [[], []]
    with open(os.devnull, "wb") as devnull:
        null = devnull.fileno()
        for pair in range(args.warmup + args.runs):
            order = (0, 1) if pair % 2 == 0 else (1, 0)
            measured = {k: run_once(commands[k], null) for k in order}
            if pair >= args.warmup:
                for k in (0, 1):
                    times[k].append(measured[k])
    width = max(len(args.name_a), len(args.name_b))
    for name, series in ((args.name_a, times[0]), (args.name_b, times[1])):
        print(f"{name:>{width}}: median {statistics.median(series) * 1000:7.2f} ms "
              f"(min {min(series) * 1000:.2f}, max {max(series) * 1000:.2f}, "
              f"{len(series)} runs)")
    ratio = statistics.median(times[0]) / statistics.median(times[1])
    pairs = statistics.median(a / b for a, b in zip(times[0], times[1]))
    print(f"{args.name_a} / {args.name_b}: {ratio:.3f} (median of the pairs' ratios {pairs:.3f})")
    print("load average: " + ", ".join(f"{x:.2f}" for x in os.getloadavg()))


if __name__ == "__main__":
    main()
