#!/usr/bin/env python3
"""Runs each libFuzzer program of a YRD_FUZZ build for a while, one after the other, and prints
one line per target: executions, executions per second (of the clock, and of the processor time
the fuzzer got, since other work may share the machine), coverage, and what it found.

    run_fuzz.py --build BUILD-FUZZ --seconds N [--targets archive,pcx,...]

Each target keeps a working corpus in BUILD-FUZZ/fuzz/corpus/TARGET (it grows from run to run)
and starts from its generated seeds, its saved regression inputs (fuzz/regressions/TARGET) and
the suitable real-world files of $YRD_FIXTURES or ../shared/fixtures (linked, never copied). What it finds is
written to BUILD-FUZZ/fuzz/findings/TARGET/ (crash-*, timeout-*, slow-unit-*, oom-*, leak-*).
Exit code 1 when any target found anything.
"""
import argparse
import os
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
FIXTURES = os.environ.get("YRD_FIXTURES") or os.path.join(os.path.dirname(SOURCE), "shared", "fixtures")

# target: (real-world folder, extensions, dictionary, seconds an input may take)
TARGETS = {
    "archive": ("zip", (".zip",), "archive.dict", 2),
    "inflate": (None, (), None, 2),
    "pcx": ("pcx", (".pcx",), None, 2),
    "vey": ("tga", (".tga",), None, 2),
    "texture": ("pcx", (".pcx",), None, 2),
    "mesh3ds": ("3ds", (".3ds",), "mesh3ds.dict", 2),
    "module": ("xm", (".xm",), None, 5),
}
FINDINGS = ("crash-", "timeout-", "slow-unit-", "oom-", "leak-")


def link_fixtures(build, target):
    """A folder of links to the real-world files that suit target, or None."""
    folder, extensions, _, _ = TARGETS[target]
    source = os.path.join(FIXTURES, folder) if folder else None
    if source is None or not os.path.isdir(source):
        return None
    links = os.path.join(build, "fuzz", "fixture-links", target)
    os.makedirs(links, exist_ok=True)
    for name in os.listdir(links):
        os.unlink(os.path.join(links, name))
    for name in sorted(os.listdir(source)):
        if name.lower().endswith(extensions):
            os.symlink(os.path.join(source, name), os.path.join(links, name))
    return links


def run(build, target, seconds):
    program = os.path.join(build, "fuzz", "yrd-fuzz-" + target)
    corpus = os.path.join(build, "fuzz", "corpus", target)
    findings = os.path.join(build, "fuzz", "findings", target)
    os.makedirs(corpus, exist_ok=True)
    os.makedirs(findings, exist_ok=True)
    before = set(os.listdir(findings))
    _, _, dictionary, timeout = TARGETS[target]
    command = [program, "-max_total_time=%d" % seconds, "-print_final_stats=1",
               "-timeout=%d" % timeout, "-report_slow_units=1", "-rss_limit_mb=2048",
               "-artifact_prefix=" + findings + "/"]
    if dictionary:
        command.append("-dict=" + os.path.join(HERE, dictionary))
    command.append(corpus)
    for extra in (os.path.join(build, "fuzz", "seeds", target), os.path.join(HERE, "regressions", target),
                  link_fixtures(build, target)):
        if extra and os.path.isdir(extra):
            command.append(extra)
    log_path = os.path.join(build, "fuzz", target + ".log")
    start = time.monotonic()
    with open(log_path, "w") as log:
        # In the findings folder, so that names a target looks up on disk find nothing of ours.
        child = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT, cwd=findings)
        _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
    text = open(log_path, errors="replace").read()

    def stat(name):
        match = re.search(r"stat::%s:\s+(\d+)" % name, text)
        return int(match.group(1)) if match else 0

    executions = stat("number_of_executed_units")
    per_second = stat("average_exec_per_sec")
    covered = re.findall(r"cov: (\d+) ft: (\d+)", text)
    edges, features = covered[-1] if covered else ("0", "0")
    cpu = usage.ru_utime + usage.ru_stime
    found = sorted(set(os.listdir(findings)) - before)
    counts = {kind: sum(1 for f in found if f.startswith(kind)) for kind in FINDINGS}
    slowest = stat("slowest_unit_time_sec")
    line = ("%-8s %10d executions  %6d exec/s (%d per processor second, %.0f s)  coverage %s edges, "
            "%s features  crashes %d  timeouts %d  slow %d  ooms %d  slowest %d s"
            % (target, executions, per_second, executions / cpu if cpu > 0 else 0, wall, edges, features,
               counts["crash-"] + counts["leak-"], counts["timeout-"], counts["slow-unit-"], counts["oom-"],
               slowest))
    print(line, flush=True)
    for f in found:
        print("    found: " + os.path.join(findings, f), flush=True)
    if executions == 0 and not found:
        print("    no executions: see " + log_path, flush=True)
        return False
    return not found and os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", required=True, help="a build folder configured with YRD_FUZZ=ON")
    parser.add_argument("--seconds", type=int, default=60, help="seconds per target")
    parser.add_argument("--targets", default=",".join(TARGETS), help="comma-separated, of: " + ", ".join(TARGETS))
    arguments = parser.parse_args()
    build = os.path.abspath(arguments.build)
    clean = True
    for target in arguments.targets.split(","):
        if target not in TARGETS:
            sys.exit("run_fuzz.py: no target " + target)
        clean = run(build, target, arguments.seconds) and clean
    sys.exit(0 if clean else 1)


if __name__ == "__main__":
    main()
