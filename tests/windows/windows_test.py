#!/usr/bin/env python3
"""The Windows programs end to end under Wine, beside the native build.

- yrd.exe help switches: exit code 6 and the help on standard output, with no display (no box
  can be waited on).
- yrd.exe without a module: "Midas Sound Error: " and exit code 0 (SDL's dummy video driver, so
  no box).
- under Xvfb, the boxes of a viewer without a console: yrd.exe help, its box alone (no empty
  window); a mistyped switch; a missing and a cut short yrd.dat, each with its line on standard
  error.
- each program carries the icon and version information.
- yrd.exe window under Xvfb: a window whose picture, once the music has started, is the intro
  logo the native capture draws (not black); a key ends the show, "average:" is reported and the
  exit code is 0 (the report box is closed with Return, never waited on).
- yrd-capture.exe: 10 seconds at 10 frames a second from the default data, read from and written
  to folders whose names hold characters outside ASCII: every frame's pixels and every sample
  the same as the native yrd-capture's, and no hidden file left.
- yrd-capture.exe frames\\ writes into the folder frames; its lock refuses a second capture while
  the first runs, and is taken over when it names a running process that holds no lock, and
  from a capture killed outright, with its work folder.
- the zip (tools/cross/dist_windows.py), twice the same bytes; unpacked into an empty folder
  whose path holds characters outside ASCII, yrd.exe window plays there.
Every program is stopped after a time limit; a test that had to stop one fails.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
import traceback
import wave
import zipfile

from PIL import Image, ImageChops

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
WINE = "/usr/lib/wine/wine64"


def wine_environment(build, extra=None, display=None):
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "SDL_AUDIODRIVER"):
        env.pop(name, None)
    env["WINEPREFIX"] = os.path.join(build, "wine")
    env["WINEDEBUG"] = "-all"
    env["WINEDLLOVERRIDES"] = "mscoree,mshtml=;winemenubuilder.exe=d"
    env["WINEARCH"] = "win64"
    if display:
        env["DISPLAY"] = display
    env.update(extra or {})
    return env


def run(command, env, cwd, timeout):
    """(exit code, stdout, stderr); fails when the program had to be stopped."""
    try:
        done = subprocess.run(command, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        raise AssertionError("%s did not end within %d s" % (" ".join(command), timeout))
    return done.returncode, done.stdout.decode(errors="replace"), done.stderr.decode(errors="replace")


def check(condition, message):
    if not condition:
        raise AssertionError(message)


class Xvfb:
    def __init__(self, number):
        self.display = ":%d" % number
        self.process = subprocess.Popen(["Xvfb", self.display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 20
        while not os.path.exists("/tmp/.X11-unix/X%d" % number):
            check(time.time() < deadline and self.process.poll() is None, "Xvfb did not start")
            time.sleep(0.1)

    def close(self):
        self.process.terminate()
        self.process.wait()


def free_display():
    for number in range(140, 240):
        if not os.path.exists("/tmp/.X11-unix/X%d" % number) and not os.path.exists("/tmp/.X%d-lock" % number):
            return number
    raise AssertionError("no free X display number")


def xdotool(display, *arguments):
    env = dict(os.environ, DISPLAY=display)
    done = subprocess.run(["xdotool"] + list(arguments), env=env, capture_output=True, timeout=20)
    return done.stdout.decode().split()


def screenshot(display, path):
    env = dict(os.environ, DISPLAY=display)
    subprocess.run(["import", "-window", "root", path], env=env, check=True, timeout=60,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return Image.open(path).convert("RGB")


NATIVE_CAPTURE = None  # the folder of the native capture, made once per run


def native_frames(native, data, work):
    """The native capture of the first 10 s at 10 frames a second: (PNG files, WAV file)."""
    out = NATIVE_CAPTURE + "/"
    if not os.path.isdir(out):
        subprocess.run([os.path.join(native, "yrd-capture"), "--fps", "10", "--length", "10", "--data", data, out],
                       check=True, timeout=300, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    frames = sorted(f for f in os.listdir(out) if f.endswith(".png"))
    return [os.path.join(out, f) for f in frames], os.path.join(out, "music.wav")


def difference(a, b):
    """Mean absolute difference per channel, 0 to 255."""
    histogram = ImageChops.difference(a, b).histogram()
    total = sum(i % 256 * n for i, n in enumerate(histogram))
    return total / (a.width * a.height * 3)


def watch_show(build, exe_folder, data, native, work, name):
    """yrd.exe window in data under Xvfb: the intro logo shows, a key ends it, report, 0."""
    xvfb = Xvfb(free_display())
    try:
        env = wine_environment(build, display=xvfb.display)
        errors_path = os.path.join(work, name + "-stderr.txt")
        with open(errors_path, "wb") as errors:
            show = subprocess.Popen([WINE, os.path.join(exe_folder, "yrd.exe"), "window"], cwd=data, env=env,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=errors)
        try:
            # The window, then the intro logo after the loading and the music's start: the
            # picture must come close to one of the native capture's first frames.
            frames, _ = native_frames(native, data, work)
            references = [Image.open(f).convert("RGB") for f in frames[:60]]
            deadline = time.time() + 120
            window = []
            while not window:
                check(show.poll() is None, "yrd.exe ended early: " + open(errors_path).read())
                check(time.time() < deadline, "no window appeared")
                window = xdotool(xvfb.display, "search", "--onlyvisible", "--name", "^yrd$")
                time.sleep(0.5)
            best = 255.0
            lit = 0.0
            while time.time() < deadline and best > 6.0:
                time.sleep(1.0)
                geometry = dict(line.split("=") for line in
                                xdotool(xvfb.display, "getwindowgeometry", "--shell", window[0]))
                x, y = int(geometry["X"]), int(geometry["Y"])
                shot = screenshot(xvfb.display, os.path.join(work, name + ".png"))
                picture = shot.crop((x, y, x + 640, y + 480))
                picture.save(os.path.join(work, name + "-window.png"))
                lit = sum(1 for p in picture.getdata() if p != (0, 0, 0)) / (640 * 480)
                if lit > 0.05:
                    best = min(difference(picture, r) for r in references)
            check(lit > 0.05, "the window stayed black")
            check(best <= 6.0, "the window does not show the intro logo (closest native frame differs "
                               "by %.1f per channel on average)" % best)
            xdotool(xvfb.display, "windowactivate", "--sync", window[0])
            xdotool(xvfb.display, "key", "--window", window[0], "space")
            # The report comes on standard error and in a box: the box is closed, not waited on.
            deadline = time.time() + 60
            while show.poll() is None:
                check(time.time() < deadline, "yrd.exe did not end after a key")
                if "average:" in open(errors_path).read():
                    for box in xdotool(xvfb.display, "search", "--onlyvisible", "--name", "^yrd$"):
                        xdotool(xvfb.display, "key", "--window", box, "Return")
                time.sleep(0.5)
        finally:
            if show.poll() is None:
                show.kill()
                show.wait()
        errors = open(errors_path).read()
        check("average:" in errors and " fps" in errors, "no report: " + errors)
        check(show.returncode == 0, "exit code %d: %s" % (show.returncode, errors))
    finally:
        xvfb.close()


def test_help(build, work):
    for switch in ("help", "?", "-h", "/HELP", "--help"):
        code, out, err = run([WINE, os.path.join(build, "yrd.exe"), switch], wine_environment(build), work, 120)
        check(code == 6, "%s: exit code %d, expected 6 (%s)" % (switch, code, err))
        check("RUN IN WINDOW" in out, "%s: no help on standard output: %r" % (switch, out))


def yrd_windows(display):
    """The visible windows titled yrd: {id: (width, height)}."""
    windows = {}
    for window in xdotool(display, "search", "--onlyvisible", "--name", "^yrd$"):
        geometry = dict(line.split("=") for line in xdotool(display, "getwindowgeometry", "--shell", window)
                        if "=" in line)
        if "WIDTH" in geometry:
            windows[window] = (int(geometry["WIDTH"]), int(geometry["HEIGHT"]))
    return windows


def run_with_box(build, folder, arguments, name, work, expect_show):
    """yrd.exe under Xvfb until a message box shows (any yrd window but the 640 x 480 show);
    returns (the windows seen with the box, standard error). The box is closed with Return, never
    waited on; a show that goes on after it is ended."""
    xvfb = Xvfb(free_display())
    try:
        env = wine_environment(build, display=xvfb.display)
        errors_path = os.path.join(work, name + "-stderr.txt")
        with open(errors_path, "wb") as errors:
            show = subprocess.Popen([WINE, os.path.join(build, "yrd.exe")] + arguments, cwd=folder, env=env,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=errors)
        try:
            deadline = time.time() + 120
            boxes = []
            while not boxes:
                check(time.time() < deadline, "%s: no box appeared: %s" % (name, open(errors_path).read()))
                check(show.poll() is None, "%s: yrd.exe ended (%s) without a box: %s"
                      % (name, show.returncode, open(errors_path).read()))
                time.sleep(0.5)
                seen = yrd_windows(xvfb.display)
                boxes = [w for w, size in seen.items() if size != (640, 480)]
            time.sleep(0.5)
            seen = yrd_windows(xvfb.display)
            for box in boxes:
                xdotool(xvfb.display, "key", "--window", box, "Return")
            if not expect_show:
                show.wait(60)
        finally:
            if show.poll() is None:
                show.kill()
                show.wait()
        return seen, show.returncode, open(errors_path, errors="replace").read()
    finally:
        xvfb.close()


def test_boxes(build, data, work):
    """The boxes a viewer who started yrd.exe without a console sees: the help alone, with no empty
    window behind it (once there was one); a mistyped switch, in the help box; a missing or a
    cut short yrd.dat, before the show starts (once a missing one said nothing at all)."""
    seen, code, err = run_with_box(build, work, ["help"], "help", work, False)
    check(code == 6, "help: exit code %s: %s" % (code, err))
    check(len(seen) == 1, "help: the box is not alone: %s" % seen)

    seen, code, err = run_with_box(build, data, ["window", "nosund"], "unknown", work, True)
    check('unknown argument ignored: "nosund"' in err, "no line for the mistyped switch: %r" % err)

    missing = os.path.join(work, "no-data")
    os.makedirs(missing)
    shutil.copy(os.path.join(data, "system.xm"), missing)
    seen, code, err = run_with_box(build, missing, ["window"], "missing", work, True)
    check("no yrd.dat in " in err and "no-data" in err, "no line for the missing yrd.dat: %r" % err)

    cut = os.path.join(work, "cut-data")
    os.makedirs(cut)
    shutil.copy(os.path.join(data, "system.xm"), cut)
    with open(os.path.join(data, "yrd.dat"), "rb") as whole, open(os.path.join(cut, "yrd.dat"), "wb") as part:
        part.write(whole.read(1000000))
    seen, code, err = run_with_box(build, cut, ["window"], "cut", work, True)
    check("yrd.dat in " in err and "is cut short" in err, "no line for the cut yrd.dat: %r" % err)


def test_resources(build, work):
    """Each program carries the icon (every image of yrd.ico) and version information naming it."""
    icon = open(os.path.join(SOURCE, "tools/cross/yrd.ico"), "rb").read()
    count = int.from_bytes(icon[4:6], "little")
    images = []
    for i in range(count):
        entry = icon[6 + 16 * i:22 + 16 * i]
        size, offset = int.from_bytes(entry[8:12], "little"), int.from_bytes(entry[12:16], "little")
        images.append(icon[offset:offset + size])
    for program in ("yrd", "yrd-capture", "yrd-peek"):
        exe = open(os.path.join(build, program + ".exe"), "rb").read()
        check(all(image in exe for image in images), "%s.exe lacks the icon" % program)
        for text in ("FileDescription", program + ".exe", "ProductVersion"):
            check(text.encode("utf-16-le") in exe, "%s.exe has no version information (%s)" % (program, text))


def test_missing_module(build, work):
    empty = os.path.join(work, "empty")
    os.makedirs(empty, exist_ok=True)
    env = wine_environment(build, {"SDL_VIDEODRIVER": "dummy", "SDL_AUDIODRIVER": "dummy"})
    code, out, err = run([WINE, os.path.join(build, "yrd.exe"), "window"], env, empty, 120)
    check("Midas Sound Error: " in err, "no music error: %r" % err)
    check(code == 0, "exit code %d, expected 0" % code)


def test_window(build, native, data, work):
    watch_show(build, build, data, native, work, "window")


def test_capture(build, native, data, work):
    frames, wav = native_frames(native, data, work)
    check(len(frames) == 100, "the native capture wrote %d frames" % len(frames))
    # The data and the frames in folders whose names hold characters outside ASCII.
    own_data = os.path.join(work, "daten-\u00e4\u20ac")
    shutil.copytree(data, own_data)
    out = os.path.join(work, "windows-\u00fc\u65e5") + "/"
    code, _, err = run([WINE, os.path.join(build, "yrd-capture.exe"), "--fps", "10", "--length", "10",
                        "--data", "Z:" + own_data, "Z:" + out], wine_environment(build), work, 600)
    check(code == 0, "yrd-capture.exe: exit code %d: %s" % (code, err))
    theirs = sorted(f for f in os.listdir(out) if f.endswith(".png"))
    check(theirs == [os.path.basename(f) for f in frames],
          "frame files differ: %d vs %d" % (len(theirs), len(frames)))
    for f in frames:
        a = Image.open(f).convert("RGB")
        b = Image.open(os.path.join(out, os.path.basename(f))).convert("RGB")
        check(a.size == b.size and ImageChops.difference(a, b).getbbox() is None,
              "frame %s differs from the native capture's" % os.path.basename(f))
    with wave.open(wav) as a, wave.open(os.path.join(out, "music.wav")) as b:
        check(a.getparams() == b.getparams(), "WAV formats differ: %s vs %s" % (a.getparams(), b.getparams()))
        check(a.readframes(a.getnframes()) == b.readframes(b.getnframes()), "the samples differ")
    # The clean-up once read the folder's name in the wrong code page and left the work folder.
    hidden = [f for f in os.listdir(out) if f.startswith(".")]
    check(not hidden, "left in the output folder: %s" % hidden)


def capture_names(folder):
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


def test_capture_lock(build, data, work):
    """The folder typed the Windows way (frames\\, once refused); the lock: held while a capture
    runs, taken over from a capture killed outright with its work folder, and taken over when it
    names a process that runs but holds no lock (Wine gives a killed process's id again)."""
    env = wine_environment(build)
    exe = os.path.join(build, "yrd-capture.exe")
    code, _, err = run([WINE, exe, "--fps", "10", "--length", "0.2", "--data", "Z:" + data, "frames\\"], env, work, 300)
    check(code == 0, "frames\\: exit code %d: %s" % (code, err))
    check(capture_names(os.path.join(work, "frames")) == ["000000.png", "000001.png", "music.wav"],
          "frames\\ holds %s" % capture_names(os.path.join(work, "frames")))

    held = os.path.join(work, "held")
    errors = open(os.path.join(work, "long-stderr.txt"), "wb")
    long_run = subprocess.Popen([WINE, exe, "--length", "600", "--data", "Z:" + data, "Z:" + held + "/"], env=env,
                                cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=errors)
    try:
        lock = os.path.join(held, ".yrd-capture.lock")
        deadline = time.time() + 120
        while not os.path.exists(os.path.join(held, "000001.png")):
            check(long_run.poll() is None, "the long capture ended: %s" % long_run.returncode)
            check(time.time() < deadline, "the long capture wrote no frame")
            time.sleep(0.2)
        text = open(lock).read()
        code, _, err = run([WINE, exe, "--length", "0.2", "--data", "Z:" + data, "Z:" + held + "/"], env, work, 300)
        check(code == 2 and "another capture (process %s)" % text.split()[0] in err,
              "a second capture into a held folder: exit code %d: %s" % (code, err))
        # The same lock, held by nobody, naming the running capture.
        other = os.path.join(work, "other")
        os.makedirs(other)
        with open(os.path.join(other, ".yrd-capture.lock"), "w") as copy:
            copy.write(text.split()[0] + "\n")
        code, _, err = run([WINE, exe, "--fps", "10", "--length", "0.2", "--data", "Z:" + data, "Z:" + other + "/"],
                           env, work, 300)
        check(code == 0, "a lock naming a running process that holds none: exit code %d: %s" % (code, err))
        check(capture_names(other) == ["000000.png", "000001.png", "music.wav"],
              "the other folder holds %s" % capture_names(other))
    finally:
        long_run.kill()
        long_run.wait()
        errors.close()
    check(any(f.startswith(".yrd-capture-") for f in os.listdir(held)), "the killed capture left no work folder")
    code, _, err = run([WINE, exe, "--fps", "10", "--length", "0.2", "--data", "Z:" + data, "Z:" + held + "/"],
                       env, work, 300)
    check(code == 0, "after the killed capture: exit code %d: %s" % (code, err))
    hidden = [f for f in os.listdir(held) if f.startswith(".")]
    check(not hidden, "left after taking the killed capture's lock over: %s" % hidden)


def test_zip(build, native, data, work):
    prefixes = subprocess.run(["bash", os.path.join(SOURCE, "tools/cross/windows_libs.sh")], check=True,
                              capture_output=True, timeout=3600).stdout.decode().split()
    zips = []
    for n in (1, 2):
        out = os.path.join(work, "zip%d" % n, "yrd-windows-x86_64.zip")
        subprocess.run([sys.executable, os.path.join(SOURCE, "tools/cross/dist_windows.py"), "--build", build,
                        "--data", data, "--prefixes", ";".join(prefixes), "--out", out],
                       check=True, timeout=300, stdout=subprocess.DEVNULL)
        zips.append(open(out, "rb").read())
    check(zips[0] == zips[1], "two runs gave different zips")
    # Unpacked where the path holds characters outside ASCII, as many users' folders do.
    unpacked = os.path.join(work, "entpackt-\u00e4\u00f6-\u65e5\u672c")
    os.makedirs(unpacked)
    with zipfile.ZipFile(os.path.join(work, "zip1", "yrd-windows-x86_64.zip")) as z:
        names = z.namelist()
        for needed in ("yrd/yrd.exe", "yrd/yrd-capture.exe", "yrd/yrd-peek.exe", "yrd/system.xm", "yrd/yrd.dat",
                       "yrd/README.txt", "yrd/licences/SDL2.txt", "yrd/licences/libxmp.txt",
                       "yrd/licences/libpng.txt", "yrd/licences/zlib.txt"):
            check(needed in names, "the zip lacks " + needed)
        z.extractall(unpacked)
    folder = os.path.join(unpacked, "yrd")
    watch_show(build, folder, folder, native, work, "zip")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--native-build", required=True)
    parser.add_argument("--only", help="run only the tests whose names contain this")
    parser.add_argument("--keep", action="store_true", help="keep the work folder (screenshots, captures)")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    native = os.path.abspath(args.native_build)
    data = os.path.join(native, "data")
    for needed in (os.path.join(data, "yrd.dat"), os.path.join(data, "system.xm"), os.path.join(native, "yrd-capture")):
        if not os.path.exists(needed):
            sys.exit("windows_test: %s is missing (make windows-data makes it)" % needed)
    tests = [("help", lambda w: test_help(build, w)),
             ("missing_module", lambda w: test_missing_module(build, w)),
             ("boxes", lambda w: test_boxes(build, data, w)),
             ("resources", lambda w: test_resources(build, w)),
             ("window", lambda w: test_window(build, native, data, w)),
             ("capture", lambda w: test_capture(build, native, data, w)),
             ("capture_lock", lambda w: test_capture_lock(build, data, w)),
             ("zip", lambda w: test_zip(build, native, data, w))]
    failed = 0
    work = tempfile.mkdtemp(prefix="yrd-windows-test-", dir=build)
    global NATIVE_CAPTURE
    NATIVE_CAPTURE = os.path.join(work, "native")
    for name, test in tests:
        if args.only and args.only not in name:
            continue
        started = time.time()
        folder = os.path.join(work, name)
        os.makedirs(folder)
        try:
            test(folder)
            print("ok      %-15s %5.1f s" % (name, time.time() - started), flush=True)
        except Exception:
            failed += 1
            print("FAILED  %-15s %5.1f s" % (name, time.time() - started), flush=True)
            traceback.print_exc()
    if failed == 0 and not args.keep:
        shutil.rmtree(work, ignore_errors=True)
    if failed or args.keep:
        print("kept for a look: " + work, flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
