#!/usr/bin/env python3
"""The Linux packages (make dist-linux) as a user gets them.

  packages_test.py --dist dist --version 1.0.0 [--only NAME] [--keep]

- lintian on both packages: no error, and no warning but the ones docs/linux.md lists with why.
- arm64: its files are the amd64 package's, its programs are arm64 ELF files, and it depends on
  the same packages.
- amd64, installed with apt-get on this machine (root, or sudo): yrd --version; from an empty
  folder `yrd window` under Xvfb shows the intro logo, a key ends it with the report and exit
  code 0; yrd-capture --stills from an empty folder writes each scene's still, every one the
  golden table's frame (tests/golden/frames.txt); then the package is purged and leaves no file.
  Skipped, with a line saying why, when a yrd package is installed already (it is left alone).
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import traceback

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
SUDO = [] if os.geteuid() == 0 else ["sudo"]
# The warnings docs/linux.md lists, each with why it stays.
KNOWN_WARNINGS = {"initial-upload-closes-no-bugs"}
SCENES = ["intro-logo", "credits", "second-logo", "shrooms", "land", "title", "greetings", "finale"]


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def run(command, timeout=300, **kwargs):
    done = subprocess.run(command, capture_output=True, timeout=timeout, stdin=subprocess.DEVNULL, **kwargs)
    return done.returncode, done.stdout.decode(errors="replace"), done.stderr.decode(errors="replace")


def deb_path(dist, version, arch):
    path = os.path.join(dist, "yrd_%s-1_%s.deb" % (version, arch))
    check(os.path.exists(path), "no " + path + " (make dist-linux makes it)")
    return path


def contents(deb):
    """{path: (mode string, link target or '')} of the package's files."""
    code, out, err = run(["dpkg-deb", "-c", deb])
    check(code == 0, err)
    files = {}
    for line in out.splitlines():
        fields = line.split(None, 5)
        name, _, target = fields[5].partition(" -> ")
        files[name] = (fields[0], target)
    return files


def depends_names(deb):
    code, out, _ = run(["dpkg-deb", "-f", deb, "Depends"])
    check(code == 0 and out.strip(), "no Depends in " + deb)
    return sorted(re.sub(r"\s*\(.*\)", "", d).strip() for d in out.strip().split(","))


def frame_hash(png):
    """FNV-1a, 32 bits, over the RGB565 bytes the PNG was widened from (low byte first)."""
    h = 0x811C9DC5
    data = Image.open(png).convert("RGB").tobytes()
    for i in range(0, len(data), 3):
        word = ((data[i] >> 3) << 11) | ((data[i + 1] >> 2) << 5) | (data[i + 2] >> 3)
        h = ((h ^ (word & 255)) * 0x01000193) & 0xFFFFFFFF
        h = ((h ^ (word >> 8)) * 0x01000193) & 0xFFFFFFFF
    return "%08x" % h


def golden_stills():
    stills = {}
    with open(os.path.join(SOURCE, "tests/golden/frames.txt"), encoding="utf-8") as f:
        for line in f:
            fields = line.split()
            if fields and fields[0] == "still":
                stills[fields[1]] = fields[3]
    return stills


def test_lintian(dist, version, work):
    for arch in ("amd64", "arm64"):
        code, out, err = run(["lintian", "--tag-display-limit", "0", deb_path(dist, version, arch)], timeout=600)
        tags = [line for line in out.splitlines() if re.match(r"^[EW]: ", line)]
        check(not [t for t in tags if t.startswith("E: ")], "%s: lintian errors:\n%s" % (arch, "\n".join(tags)))
        unknown = [t for t in tags if t.split()[2] not in KNOWN_WARNINGS]
        check(not unknown, "%s: warnings docs/linux.md does not list:\n%s" % (arch, "\n".join(unknown)))
        check(code == 0 or tags, "%s: lintian failed: %s" % (arch, err))


def test_arm64(dist, version, work):
    amd64, arm64 = deb_path(dist, version, "amd64"), deb_path(dist, version, "arm64")
    a, b = contents(amd64), contents(arm64)
    check(sorted(a) == sorted(b), "the files differ: only amd64 %s, only arm64 %s" %
          (sorted(set(a) - set(b)), sorted(set(b) - set(a))))
    for name in a:
        check(a[name] == b[name], "%s: %s in amd64, %s in arm64" % (name, a[name], b[name]))
    check(depends_names(amd64) == depends_names(arm64),
          "Depends: %s vs %s" % (depends_names(amd64), depends_names(arm64)))
    code, out, _ = run(["dpkg-deb", "-f", arm64, "Architecture", "Section"])
    check(out.split() == ["Architecture:", "arm64", "Section:", "games"], out)
    unpacked = os.path.join(work, "arm64")
    check(run(["dpkg-deb", "-x", arm64, unpacked])[0] == 0, "cannot unpack " + arm64)
    for program in ("yrd", "yrd-capture", "yrd-peek"):
        with open(os.path.join(unpacked, "usr/games", program), "rb") as f:
            header = f.read(20)
        # ELF, 64-bit, little-endian, e_machine 183: AArch64.
        check(header[:6] == b"\x7fELF\x02\x01" and struct.unpack("<H", header[18:20])[0] == 183,
              program + " is not an arm64 ELF file")


class Skipped(Exception):
    pass


class Xvfb:
    def __init__(self):
        number = next(n for n in range(150, 250) if not os.path.exists("/tmp/.X11-unix/X%d" % n)
                      and not os.path.exists("/tmp/.X%d-lock" % n))
        self.display = ":%d" % number
        self.process = subprocess.Popen(["Xvfb", self.display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 20
        while not os.path.exists("/tmp/.X11-unix/X%d" % number):
            check(time.time() < deadline and self.process.poll() is None, "Xvfb did not start")
            time.sleep(0.1)

    def run(self, *arguments):
        done = subprocess.run(list(arguments), env=dict(os.environ, DISPLAY=self.display), capture_output=True,
                              timeout=60)
        return done.stdout.decode().split()

    def close(self):
        self.process.terminate()
        self.process.wait()


def watch_show(work):
    """yrd window from an empty folder under Xvfb: the intro logo, then a key ends it."""
    empty = os.path.join(work, "window")
    os.makedirs(empty)
    xvfb = Xvfb()
    errors_path = os.path.join(work, "yrd-stderr.txt")
    env = {k: v for k, v in os.environ.items() if not k.startswith("SDL_") and k not in ("YRD_DATA", "DISPLAY")}
    env.update(DISPLAY=xvfb.display, SDL_AUDIODRIVER="dummy")
    try:
        with open(errors_path, "wb") as errors:
            show = subprocess.Popen(["/usr/games/yrd", "window"], cwd=empty, env=env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=errors)
        try:
            deadline = time.time() + 60
            window = []
            while not window:
                check(show.poll() is None, "yrd ended early: " + open(errors_path).read())
                check(time.time() < deadline, "no window appeared")
                window = xvfb.run("xdotool", "search", "--onlyvisible", "--name", "^yrd$")
                time.sleep(0.5)
            # The intro logo, once the music has started: most of the picture band lit.
            lit = 0.0
            while time.time() < deadline and lit < 0.2:
                time.sleep(1.0)
                geometry = dict(line.split("=") for line in xvfb.run("xdotool", "getwindowgeometry", "--shell",
                                                                      window[0]))
                shot = os.path.join(work, "screen.png")
                xvfb.run("import", "-window", "root", shot)
                x, y = int(geometry["X"]), int(geometry["Y"])
                band = Image.open(shot).convert("RGB").crop((x, y + 60, x + 640, y + 420))
                band.save(os.path.join(work, "window.png"))
                lit = sum(1 for p in band.getdata() if p != (0, 0, 0)) / (640 * 360)
            check(lit >= 0.2, "the window shows no intro logo (%.0f%% of the picture band lit)" % (100 * lit))
            check(os.listdir(empty) == [], "the show wrote into the working folder: %s" % os.listdir(empty))
            xvfb.run("xdotool", "windowactivate", "--sync", window[0])
            xvfb.run("xdotool", "key", "--window", window[0], "space")
            deadline = time.time() + 30
            while show.poll() is None:
                check(time.time() < deadline, "yrd did not end after a key")
                if "average:" in open(errors_path).read():
                    for box in xvfb.run("xdotool", "search", "--onlyvisible", "--name", "^yrd$"):
                        xvfb.run("xdotool", "key", "--window", box, "Return")
                time.sleep(0.5)
        finally:
            if show.poll() is None:
                show.kill()
                show.wait()
        errors = open(errors_path).read()
        check(re.search(r"^average:\d+\.\d\d fps$", errors, re.M), "no report: " + errors)
        check(show.returncode == 0, "exit code %d: %s" % (show.returncode, errors))
    finally:
        xvfb.close()


def test_installed(dist, version, work):
    deb = deb_path(dist, version, "amd64")
    code, before, _ = run(["dpkg-query", "-W", "-f", "${Status} ${Version}", "yrd"])
    if code == 0 and before.startswith("install ok installed"):
        raise Skipped("a yrd package is installed on this machine (%s): purge it to run this test" % before)
    code, out, err = run(SUDO + ["apt-get", "install", "-y", "--no-install-recommends", "--reinstall", deb],
                         timeout=900, env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
    check(code == 0, "apt-get install: " + out[-2000:] + err)
    try:
        code, listed, _ = run(["dpkg-query", "-L", "yrd"])
        installed = [p for p in listed.splitlines() if os.path.isfile(p) or os.path.islink(p)]
        check("/usr/games/yrd" in installed and "/usr/share/games/yrd/yrd.dat" in installed, listed)

        env = {k: v for k, v in os.environ.items() if k != "YRD_DATA"}
        for program in ("yrd", "yrd-capture", "yrd-peek"):
            code, out, err = run(["/usr/games/" + program, "--version"], cwd=work, env=env)
            check(code == 0 and re.fullmatch(r"%s %s( \(commit [0-9a-f]{12}(, modified)?\))?\n" %
                                             (program, re.escape(version)), out),
                  "%s --version: %d %r %r" % (program, code, out, err))

        watch_show(work)

        empty = os.path.join(work, "capture")
        os.makedirs(empty)
        code, out, err = run(["/usr/games/yrd-capture", "--stills", "stills/"], cwd=empty, timeout=900,
                             env=dict(env, SDL_AUDIODRIVER="dummy"))
        check(code == 0, "yrd-capture --stills: %d %s" % (code, err))
        golden = golden_stills()
        for i, scene in enumerate(SCENES):
            png = os.path.join(empty, "stills", "%d-%s.png" % (i + 1, scene))
            check(os.path.exists(png), "no " + png)
            check(frame_hash(png) == golden[scene], "%s: %s, the golden table has %s" %
                  (scene, frame_hash(png), golden[scene]))
    finally:
        code, out, err = run(SUDO + ["apt-get", "purge", "-y", "yrd"], timeout=600,
                             env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
    check(code == 0, "apt-get purge: " + err)
    left = [p for p in installed if os.path.lexists(p)]
    check(not left, "left after purging: %s" % left)
    check(not os.path.exists("/usr/share/games/yrd"), "/usr/share/games/yrd is left")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dist", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--only", help="run only the tests whose names contain this")
    parser.add_argument("--keep", action="store_true", help="keep the work folder (screenshots, stills)")
    args = parser.parse_args()
    dist = os.path.abspath(args.dist)
    tests = [("lintian", test_lintian), ("arm64", test_arm64), ("installed", test_installed)]
    work = tempfile.mkdtemp(prefix="yrd-packages-test-")
    failed = passed = skipped = 0
    for name, test in tests:
        if args.only and args.only not in name:
            continue
        started = time.time()
        folder = os.path.join(work, name)
        os.makedirs(folder)
        try:
            test(dist, args.version, folder)
            passed += 1
            print("ok      %-10s %5.1f s" % (name, time.time() - started), flush=True)
        except Skipped as why:
            skipped += 1
            print("skipped %-10s %s" % (name, why), flush=True)
        except Exception:
            failed += 1
            print("FAILED  %-10s %5.1f s" % (name, time.time() - started), flush=True)
            traceback.print_exc()
    if failed == 0 and not args.keep:
        shutil.rmtree(work, ignore_errors=True)
    else:
        print("kept for a look: " + work, flush=True)
    print("%d passed, %d failed, %d skipped" % (passed, failed, skipped))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
