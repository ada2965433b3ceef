#!/usr/bin/env python3
"""The window's start and its memory after one run, on the end-to-end harness.

Usage: window_bench.py [BUILD_DIR] [--starts N] [--rounds N]

BUILD_DIR (build-bench by default) holds bin/decayfit and bench/'s programs:
bare_window, bare_menu_window, libwindow_probe.so and plain_fit. Everything
runs in one Xvfb of the end-to-end tests' own (tests/e2e/e2e_test.py, whose
X server, process and window helpers this script imports), on the xcb
platform, in a fresh home, with the same keys for every program.

Start: each program is started --starts times, in turn, with window_probe
loaded (LD_PRELOAD): the probe notes the application object made and the
first window painted, then quits the program. Times are in ms from the spawn.
Beside the seed window, "decayfit --open" opens the window of one's own
measurements on a 1000-sample file (bench/measurements_bench --write), its
result and graph drawn before its first paint; --without-open leaves it out
(for a build that has no such window).

Memory: in each of --rounds rounds, decayfit runs "Расчет (Ba)" on the
benchmarks' 32767-sample file (Alt, Return), and bare_menu_window fills its
list with the same lines by its first command; /proc/PID/status is read once
the window is shown and the program idle, and again after the command.
"""

import argparse
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))
import e2e_test as e2e  # noqa: E402

STATUS_FIELDS = ("VmHWM", "VmRSS", "RssAnon", "RssFile", "RssShmem")
WAIT_LIMIT = 60.0
# Idle: no CPU time used and no change of the resident size over this many
# polls in a row.
IDLE_POLLS = 5
POLL_INTERVAL = 0.1


def start(session, binary, workdir, name, args=(), env=None):
    # The harness's Program starts the module's BINARY.
    e2e.BINARY = binary
    return e2e.Program(session, workdir, name, env=env, args=args)


def finish(program):
    program.request_close()
    status = program.wait_exit()
    program.stop()
    if status != 0:
        raise e2e.Failure(program.ended_text())


# --------------------------------------------------------------------------
# Start


def one_start(session, binary, args, workdir, probe, name):
    probe_file = workdir / "probe.txt"
    probe_file.unlink(missing_ok=True)
    spawned = time.monotonic_ns()
    program = start(session, binary, workdir, name, args=args,
                    env={"LD_PRELOAD": str(probe), "WINDOW_PROBE_FILE": str(probe_file)})
    # A blocking wait, for the moment of the end (a wait with a timeout polls
    # in steps of up to 50 ms); the timer only ends a hang.
    watchdog = threading.Timer(WAIT_LIMIT, program.proc.kill)
    watchdog.start()
    status = program.proc.wait()
    ended = time.monotonic_ns()
    watchdog.cancel()
    program.stop()
    if status != 0:
        raise e2e.Failure(program.ended_text())
    fields = probe_file.read_text().split() if probe_file.exists() else []
    if len(fields) != 3:
        raise e2e.Failure("%s: the probe reported nothing (is it loaded?)" % name)
    application, shown, paints = (int(f) for f in fields)
    if paints == 0:
        raise e2e.Failure("%s: the window was never painted" % name)
    return {"application object": (application - spawned) / 1e6,
            "window shown": (shown - spawned) / 1e6, "process ended": (ended - spawned) / 1e6}


def measure_starts(session, programs, probe, starts, measurements_bench):
    with tempfile.TemporaryDirectory(prefix="decayfit-bench-start-") as folder:
        workdir = Path(folder)
        for name in ("input_ba.txt", "input_p.txt"):
            (workdir / name).write_bytes(b"")
        if measurements_bench:
            subprocess.run([str(measurements_bench), "--write", str(workdir / "silver.txt")],
                           check=True)
        results = {name: [] for name in programs}
        # Warm-up (disk and font caches), then in turn, so that a change of
        # the machine's load hits every program alike.
        for i in range(3 + starts):
            for name, (binary, args) in programs.items():
                launch = one_start(session, binary, args, workdir, probe,
                                   name.replace(" ", "_").replace("-", ""))
                if i >= 3:
                    results[name].append(launch)
    return results


def quartiles(values):
    values = sorted(values)
    q1, median, q3 = statistics.quantiles(values, n=4, method="inclusive")
    return values[0], q1, median, q3, values[-1]


def print_starts(results, starts):
    print("%d starts each in Xvfb; ms from spawn   median     min      q1      q3     max"
          % starts)
    for name, launches in results.items():
        print(name)
        for moment in ("application object", "window shown", "process ended"):
            low, q1, median, q3, high = quartiles([launch[moment] for launch in launches])
            print("  %-34s %7.1f %7.1f %7.1f %7.1f %7.1f" % (moment, median, low, q1, q3, high))
    shown = {name: statistics.median(launch["window shown"] for launch in launches)
             for name, launches in results.items()}
    names = list(results)
    print("median window shown relative to %s, %s, %s:" % (names[1], names[2], names[0]))
    for name in names:
        print("  %-34s %7.2f %7.2f %7.2f" % (name, shown[name] / shown[names[1]],
                                             shown[name] / shown[names[2]],
                                             shown[name] / shown[names[0]]))


# --------------------------------------------------------------------------
# Memory


def read_status(pid):
    return {field: e2e._proc_field(pid, "status", field) for field in STATUS_FIELDS}


def cpu_ticks(pid):
    stat = Path("/proc/%d/stat" % pid).read_text()
    # The fields after the command name, which is in parentheses and may hold blanks;
    # utime and stime are the 14th and 15th.
    fields = stat[stat.rindex(")") + 2:].split()
    return int(fields[11]) + int(fields[12])


def wait_idle(program):
    end = e2e.deadline(WAIT_LIMIT)
    before = None
    still = 0
    while still < IDLE_POLLS:
        time.sleep(POLL_INTERVAL)
        if not program.running():
            raise e2e.Failure(program.ended_text())
        if time.monotonic() > end:
            raise e2e.Failure("%s never became idle" % program.name)
        now = (cpu_ticks(program.pid), read_status(program.pid)["VmRSS"])
        still = still + 1 if now == before else 0
        before = now


def wait_until(program, done, what):
    end = e2e.deadline(WAIT_LIMIT)
    while not done():
        if not program.running():
            raise e2e.Failure(program.ended_text())
        if time.monotonic() > end:
            raise e2e.Failure("%s: %s not within %g s" % (program.name, what, WAIT_LIMIT))
        time.sleep(POLL_INTERVAL)


def measure_command(program, done, what):
    """Status with the window shown and idle, and after its first command."""
    program.wait_main_window()
    wait_idle(program)
    idle = read_status(program.pid)
    program.choose_by_keyboard(0)
    wait_until(program, done, what)
    wait_idle(program)
    filled = read_status(program.pid)
    finish(program)
    return idle, filled


def report_complete(path, rows):
    """res.txt holds the header, every row and the closing empty line."""
    data = path.read_bytes() if path.exists() else b""
    return data.endswith(b"\r\n\r\n") and data.count(b"\r\n") == rows + 2


def list_lines(decayfit, workdir, count):
    """The lines the window's list shows after "Расчет (Ba)", from --fit's text."""
    result = subprocess.run([str(decayfit), "--fit", "input_ba.txt"], cwd=workdir,
                            capture_output=True, timeout=WAIT_LIMIT, check=True)
    text = result.stdout.decode().split("\n")
    at = text.index(e2e.TITLE_LINE)
    # --fit heads the lines with the file's name, the window with the isotope.
    lines = [e2e.HEADING_BA] + text[at:at + count + 5]
    if len(lines) != count + 6 or lines[-1] != "":
        raise e2e.Failure("--fit gave %d lines for the list, not %d" % (len(lines), count + 6))
    return lines


def measure_memory(session, decayfit, bare_menu, plain_fit, rounds):
    with tempfile.TemporaryDirectory(prefix="decayfit-bench-memory-") as folder:
        workdir = Path(folder) / "work"
        workdir.mkdir()
        subprocess.run([str(plain_fit), "--write", str(workdir / "input_ba.txt")], check=True)
        (workdir / "input_p.txt").write_bytes(b"")
        count = int((workdir / "input_ba.txt").read_text().split()[0])
        lines = list_lines(decayfit, workdir, count)
        rows_file = Path(folder) / "list_lines.txt"
        rows_file.write_text("".join(line + "\n" for line in lines), encoding="utf-8")

        results = {"decayfit": [], "bare window with a menu bar": []}
        for _ in range(rounds):
            (workdir / "res.txt").unlink(missing_ok=True)
            program = start(session, decayfit, workdir, "decayfit_memory")
            results["decayfit"].append(measure_command(
                program, lambda: report_complete(workdir / "res.txt", count), "res.txt complete"))

            # The bare window takes decayfit's caption, so that the harness
            # finds it the same way.
            program = start(session, bare_menu, workdir, "bare_menu_memory",
                            args=["-qwindowtitle", e2e.MAIN_CAPTION, str(rows_file)])

            def filled(program=program):
                program.log.flush()
                said = program.log_path.read_text(errors="replace").split()
                if said and said[-1].isdigit():
                    if int(said[-1]) != len(lines):
                        raise e2e.Failure("the bare window holds %s lines" % said[-1])
                    return True
                return False
            results["bare window with a menu bar"].append(
                measure_command(program, filled, "the list filled"))
    return results


def print_memory(results, rounds):
    print("%d rounds in Xvfb; MB, medians  " % rounds
          + "".join("%10s" % field for field in STATUS_FIELDS))
    medians = {}
    for when, index in (("idle with the window shown", 0), ("after the command", 1)):
        print(when)
        for name, runs in results.items():
            medians[name, index] = {
                field: statistics.median(run[index][field] for run in runs) / 1024
                for field in STATUS_FIELDS}
            print("  %-30s" % name
                  + "".join("%10.2f" % medians[name, index][f] for f in STATUS_FIELDS))
    a, b = results
    print("  %-30s" % ("%s / bare" % a)
          + "".join("%10.3f" % (medians[a, 1][f] / medians[b, 1][f]) for f in STATUS_FIELDS))


def load_average():
    return " ".join(Path("/proc/loadavg").read_text().split()[:3])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build", nargs="?", default="build-bench")
    parser.add_argument("--starts", type=int, default=21)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--without-open", action="store_true",
                        help="leave decayfit --open out of the starts")
    options = parser.parse_args()
    build = Path(options.build).resolve()
    decayfit = build / "bin" / "decayfit"
    bench = build / "bench"
    programs = {"decayfit": (decayfit, []), "bare window": (bench / "bare_window", []),
                "bare window with a menu bar": (bench / "bare_menu_window", [])}
    measurements_bench = None
    if not options.without_open:
        measurements_bench = bench / "measurements_bench"
        programs["decayfit --open (1000 samples)"] = (decayfit, ["--open", "silver.txt"])
    probe = bench / "libwindow_probe.so"
    plain_fit = bench / "plain_fit"
    needed = [binary for binary, _ in programs.values()] + [probe, plain_fit]
    if measurements_bench:
        needed.append(measurements_bench)
    missing = [str(p) for p in needed if not p.exists()]
    if missing:
        print("missing %s: build decayfit and bench/'s programs in %s first"
              % (", ".join(missing), build), file=sys.stderr)
        return 2

    with tempfile.TemporaryDirectory(prefix="decayfit-bench-") as artefacts:
        e2e.ARTEFACTS = Path(artefacts)
        session = e2e.Session(name="bench_xvfb")
        try:
            before = load_average()
            starts = measure_starts(session, programs, probe, options.starts,
                                    measurements_bench)
            memory = measure_memory(session, decayfit, programs["bare window with a menu bar"][0],
                                    plain_fit, options.rounds)
            after = load_average()
        except e2e.Failure as failure:
            print(failure, file=sys.stderr)
            return 1
        finally:
            session.close()
            e2e.stop_all_children()
    print_starts(starts, options.starts)
    print()
    print_memory(memory, options.rounds)
    print("load average %s before, %s after" % (before, after))
    return 0


if __name__ == "__main__":
    sys.exit(main())
