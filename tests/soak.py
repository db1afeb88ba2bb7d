#!/usr/bin/env python3
"""A long run of the live show: the program plays in a data folder under SDL's dummy drivers for
a given time, its resident memory is read every second, and the run passes when the show ends
with its report and code 0, nothing came from a sanitizer, and memory stays flat:
- the anonymous resident memory (heap, static storage, sanitizer shadow: what a leak grows) once
  loading is over and at the end lie within the limit;
- the whole resident memory after the first loop of the song and at the end lie within the limit.
The whole resident memory also counts the pages of the program's code as they are first run, and
under a sanitizer its code is large: the first loop, which runs every scene, maps in about 1 MB of
it after loading is over. That is why the whole is compared only from the second loop on.

    soak.py --show BUILD/yrd --data FOLDER --seconds N [--settle S] [--loop L] [--limit-kb K]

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
    """(whole resident KB, anonymous resident KB) of the process."""
    whole = anonymous = 0
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                whole = int(line.split()[1])
            elif line.startswith("RssAnon:"):
                anonymous = int(line.split()[1])
    return whole, anonymous


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--show", required=True, help="the yrd program")
    parser.add_argument("--data", required=True, help="a folder with system.xm and yrd.dat")
    parser.add_argument("--seconds", type=float, required=True, help="how long the show runs")
    parser.add_argument("--settle", type=float, default=20.0,
                        help="seconds after the start at which loading is surely over")
    parser.add_argument("--loop", type=float, default=240.0,
                        help="seconds after the start by which the song has looped once")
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
    samples = []  # (seconds since the start, whole KB, anonymous KB)
    while time.monotonic() - start < arguments.seconds and show.poll() is None:
        time.sleep(1.0)
        if show.poll() is None:
            samples.append((time.monotonic() - start,) + resident_kb(show.pid))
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

    settled = [s for s in samples if s[0] >= arguments.settle]
    looped = [s for s in samples if s[0] >= arguments.loop]
    last = samples[-1] if samples else (0, 0, 0)
    after_loading = settled[0] if settled else (0, 0, 0)
    after_loop = looped[0] if looped else (0, 0, 0)
    growth = last[2] - after_loading[2]
    loop_growth = last[1] - after_loop[1]
    peak = max((s[1] for s in samples), default=0)
    report = re.search(r"average:\d+\.\d\d fps", text)
    sanitizer = re.search(r"(ERROR: AddressSanitizer|runtime error:|ERROR: LeakSanitizer|ThreadSanitizer)", text)
    print("soak: %.0f s of the show; anonymous resident %d KB after loading (at %.0f s), %d KB at the end, "
          "growth %d KB; whole resident %d KB after the first loop (at %.0f s), %d KB at the end, growth %d KB "
          "(limit %d KB each); peak %d KB; exit code %s; %s; %s"
          % (last[0], after_loading[2], arguments.settle, last[2], growth, after_loop[1], arguments.loop, last[1],
             loop_growth, arguments.limit_kb, peak, code, report.group(0) if report else "no report",
             "sanitizer report: " + sanitizer.group(0) if sanitizer else "no sanitizer report"))
    # The curves, a sample a minute, to tell a warm-up from a steady growth.
    print("soak: resident KB by the minute (whole / anonymous): "
          + ", ".join("%d s %d / %d" % s for s in samples[::60] + samples[-1:]))
    ok = (not ended_early and code == 0 and report is not None and sanitizer is None and settled and looped
          and abs(growth) <= arguments.limit_kb and abs(loop_growth) <= arguments.limit_kb)
    if not ok:
        print(text[-4000:])
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
