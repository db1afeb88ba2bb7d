#!/usr/bin/env python3
"""A cross build's yrd-capture against the native one's: the same frames and the same samples.

  capture_compare.py --run 'EMULATOR...' --capture CROSS/yrd-capture --native NATIVE/yrd-capture
                     --data FOLDER [--fps 10 --length 10]

Both capture the same span of the default data set into folders of their own (PNG frames and
music.wav); every frame's pixels and every sample must be equal. The cross capture runs through
the emulator (qemu-user for arm64).
"""
import argparse
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import wave

from PIL import Image, ImageChops


def capture(command, out, timeout):
    started = time.time()
    done = subprocess.run(command + [out + "/"], stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
    if done.returncode != 0:
        sys.exit("%s: exit code %d: %s" % (" ".join(command), done.returncode,
                                           done.stderr.decode(errors="replace")))
    return time.time() - started


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--run", default="", help="the emulator's command line, before the cross program")
    parser.add_argument("--capture", required=True)
    parser.add_argument("--native", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--fps", default="10")
    parser.add_argument("--length", default="10")
    args = parser.parse_args()
    span = ["--fps", args.fps, "--length", args.length, "--data", args.data]
    work = tempfile.mkdtemp(prefix="yrd-capture-compare-")
    try:
        native_out, cross_out = os.path.join(work, "native"), os.path.join(work, "cross")
        native_time = capture([args.native] + span, native_out, 600)
        cross_time = capture(shlex.split(args.run) + [args.capture] + span, cross_out, 1800)
        frames = sorted(f for f in os.listdir(native_out) if f.endswith(".png"))
        theirs = sorted(f for f in os.listdir(cross_out) if f.endswith(".png"))
        expected = int(float(args.fps) * float(args.length))
        failures = []
        if len(frames) != expected or theirs != frames:
            failures.append("frame files: native %d, cross %d, expected %d" % (len(frames), len(theirs), expected))
        for name in frames if not failures else []:
            a = Image.open(os.path.join(native_out, name)).convert("RGB")
            b = Image.open(os.path.join(cross_out, name)).convert("RGB")
            box = ImageChops.difference(a, b).getbbox() if a.size == b.size else (0, 0) + a.size
            if box is not None:
                failures.append("frame %s differs within %s" % (name, box))
        with wave.open(os.path.join(native_out, "music.wav")) as a, wave.open(os.path.join(cross_out, "music.wav")) as b:
            if a.getparams() != b.getparams():
                failures.append("WAV formats differ: %s vs %s" % (a.getparams(), b.getparams()))
            elif a.readframes(a.getnframes()) != b.readframes(b.getnframes()):
                failures.append("the samples differ")
        for failure in failures[:12]:
            print("FAILED: " + failure)
        print("%d frames and %s s of sound compared: native capture %.1f s, cross capture %.1f s" %
              (len(frames), args.length, native_time, cross_time))
        return 1 if failures else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
