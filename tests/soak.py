#!/usr/bin/env python3
"""A long run of the live show: the program plays in a data folder under SDL's dummy drivers for
a given time, its resident memory is read once loading is over and again just before it is
stopped, and the run passes when the two lie within a limit, the show ends with its report and
code 0, and nothing came from a sanitizer.

    soak.py --show BUILD/yrd --data FOLDER --seconds N [--settle S] [--limit-kb K]

Meant for a sanitizer build (`make soak` uses build-asan/yrd); the show loops its song, so three
loops of the default song are 3 x 224 s.
"""
import argparse
import os
import re
import signal
import subprocess
import sys
import time


def resident_kb(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--show", required=True, help="the yrd program")
    parser.add_argument("--data", required=True, help="a folder with system.xm and yrd.dat")
    parser.add_argument("--seconds", type=float, required=True, help="how long the show runs")
    parser.add_argument("--settle", type=float, default=20.0,
                        help="seconds after the start at which loading is surely over")
    parser.add_argument("--limit-kb", type=int, default=1024, help="growth allowed, in KB")
    arguments = parser.parse_args()

    environment = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
                       ASAN_OPTIONS="detect_leaks=0:abort_on_error=1",
                       UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1")
    errors_path = os.path.join(arguments.data, ".soak-errors.txt")
    with open(errors_path, "w") as errors:
        show = subprocess.Popen([os.path.abspath(arguments.show), "window"], cwd=arguments.data,
                                stdout=subprocess.DEVNULL, stderr=errors, env=environment)
    start = time.monotonic()
    samples = []  # (seconds since the start, KB)
    while time.monotonic() - start < arguments.seconds and show.poll() is None:
        time.sleep(1.0)
        if show.poll() is None:
            samples.append((time.monotonic() - start, resident_kb(show.pid)))
    ended_early = show.poll() is not None
    if not ended_early:
        show.send_signal(signal.SIGTERM)
    try:
        code = show.wait(timeout=60)
    except subprocess.TimeoutExpired:
        show.kill()
        code = show.wait()
        print("soak: the show did not end within 60 s of SIGTERM")
        sys.exit(1)
    text = open(errors_path, errors="replace").read()
    os.unlink(errors_path)

    settled = [kb for (t, kb) in samples if t >= arguments.settle]
    after_loading = settled[0] if settled else 0
    at_end = samples[-1][1] if samples else 0
    growth = at_end - after_loading
    peak = max((kb for (_, kb) in samples), default=0)
    report = re.search(r"average:\d+\.\d\d fps", text)
    sanitizer = re.search(r"(ERROR: AddressSanitizer|runtime error:|ERROR: LeakSanitizer|ThreadSanitizer)", text)
    print("soak: %.0f s of the show; resident %d KB after loading (at %.0f s), %d KB at the end, growth %d KB "
          "(limit %d), peak %d KB; exit code %s; %s; %s"
          % (samples[-1][0] if samples else 0, after_loading, arguments.settle, at_end, growth, arguments.limit_kb,
             peak, code, report.group(0) if report else "no report",
             "sanitizer report: " + sanitizer.group(0) if sanitizer else "no sanitizer report"))
    # The curve, a sample a minute, to tell a warm-up from a steady growth.
    print("soak: resident KB by the minute: " + ", ".join("%d s %d" % (t, kb) for (t, kb) in samples[::60] + samples[-1:]))
    ok = (not ended_early and code == 0 and report is not None and sanitizer is None and settled
          and abs(growth) <= arguments.limit_kb)
    if not ok:
        print(text[-4000:])
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
