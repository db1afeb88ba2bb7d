#!/usr/bin/env python3
"""Builds the Debian package of the show for one architecture from a build folder.

  make_deb.py --arch amd64|arm64 --build BUILD --data FOLDER --version 1.0.0 --out dist
              [--sysroot FOLDER]

BUILD holds yrd, yrd-capture and yrd-peek built with YRD_DATA_DIR=/usr/share/games/yrd; FOLDER
the default data set (system.xm, yrd.dat). --sysroot names the arm64 libraries' folder
(tools/cross/arm64_sysroot.sh), whose dpkg database gives dpkg-shlibdeps the libraries' packages.

The same inputs give the same bytes: every time stamp is SOURCE_DATE_EPOCH (the last commit's
time, set by the caller), owners are root, modes are fixed, dpkg-deb writes the files in sorted
order and gzip writes no name or time. Writes dist/yrd_<version>-1_<arch>.deb and prints its path.
"""
import argparse
import datetime
import email.utils
import gzip
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAMS = ["yrd", "yrd-capture", "yrd-peek"]
DATA_FILES = ["system.xm", "yrd.dat"]
DATA_DIR = "usr/share/games/yrd"
MAINTAINER = "yrd developers <developers@yrd.invalid>"
DEBIAN_REVISION = "1"
TOOL_PREFIX = {"amd64": "", "arm64": "aarch64-linux-gnu-"}
MULTIARCH = {"amd64": "x86_64-linux-gnu", "arm64": "aarch64-linux-gnu"}
DESCRIPTION = """\
Description: real-time audiovisual show drawn in software
 One tracker module plays while eight scenes follow its order position and
 row: two zooming logos, credits over a rippling background, 3D mushrooms
 with a light flare, a 3D landscape with water, a title over a swirling
 vortex, 3D greetings and a finale that fades the music out. Everything is
 drawn in software, in integer and fixed-point arithmetic, into one 640 x 480
 frame.
 .
 The package holds the show (in a window or fullscreen, from the desktop's
 menu or as "yrd"), yrd-capture, which renders it offline to PNG frames, WAV
 or a video file, frame-exact and the same on every machine, yrd-peek, which
 looks into its data, and the default data set.
 .
 The show flashes the whole screen white 13 times in its 224 seconds.
"""


def run(command, **kwargs):
    return subprocess.run(command, check=True, text=True, **kwargs)


def fail(message):
    print("make_deb: " + message, file=sys.stderr)
    sys.exit(1)


def gzip_bytes(data):
    """gzip -9n: no file name, no time, so the bytes depend on the data alone."""
    with tempfile.TemporaryFile() as raw:
        with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=raw, mtime=0) as out:
            out.write(data)
        raw.seek(0)
        return raw.read()


def write(root, path, data, mode=0o644):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as f:
        f.write(data)
    os.chmod(full, mode)


def template(name, values):
    with open(os.path.join(HERE, name), encoding="utf-8") as f:
        text = f.read()
    for key, value in values.items():
        text = text.replace("@" + key + "@", value)
    return text.encode("utf-8")


def shlib_depends(work, root, arch, sysroot):
    """The Depends line dpkg-shlibdeps works out from the programs' libraries; it runs in work,
    which holds debian/control and the package's tree root at debian/yrd, as in a source tree."""
    with open(os.path.join(work, "debian", "control"), "w", encoding="utf-8") as f:
        f.write("Source: yrd\nMaintainer: %s\n\nPackage: yrd\nArchitecture: any\n" % MAINTAINER)
    command = ["dpkg-shlibdeps", "-O"]
    env = dict(os.environ)
    if sysroot:
        libs = os.path.join(sysroot, "root")
        command += ["--admindir=" + os.path.join(sysroot, "admin"),
                    "-l" + os.path.join(libs, "usr/lib", MULTIARCH[arch]),
                    "-l" + os.path.join(libs, "lib", MULTIARCH[arch])]
        env["DEB_HOST_ARCH"] = arch
    command += ["-e" + os.path.relpath(os.path.join(root, "usr/games", p), work) for p in PROGRAMS]
    out = run(command, cwd=work, env=env, stdout=subprocess.PIPE).stdout
    for line in out.splitlines():
        if line.startswith("shlibs:Depends="):
            return line.split("=", 1)[1]
    fail("dpkg-shlibdeps gave no dependencies")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--arch", required=True, choices=sorted(MULTIARCH))
    parser.add_argument("--build", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--sysroot", default="")
    args = parser.parse_args()
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "0"))
    if epoch <= 0:
        fail("SOURCE_DATE_EPOCH must be set (the last commit's time)")
    when = datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc)
    debian_version = "%s-%s" % (args.version, DEBIAN_REVISION)

    work = os.path.abspath(os.path.join(args.build, "deb"))
    root = os.path.join(work, "debian", "yrd")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(root, "DEBIAN"))
    os.umask(0o022)

    for program in PROGRAMS:
        target = os.path.join(root, "usr/games", program)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(os.path.join(args.build, program), target)
        os.chmod(target, 0o755)
        # As Debian's own packages are stripped: no symbols, no compiler notes.
        run([TOOL_PREFIX[args.arch] + "strip", "--remove-section=.comment", "--remove-section=.note",
             "--strip-unneeded", target])
    for name in DATA_FILES:
        with open(os.path.join(args.data, name), "rb") as f:
            write(root, os.path.join(DATA_DIR, name), f.read())
    with open(os.path.join(HERE, "yrd.desktop"), "rb") as f:
        write(root, "usr/share/applications/yrd.desktop", f.read())
    with open(os.path.join(HERE, "yrd.svg"), "rb") as f:
        write(root, "usr/share/icons/hicolor/scalable/apps/yrd.svg", f.read())
    page = template("yrd.6", {"VERSION": args.version, "DATE": when.strftime("%Y-%m-%d")})
    write(root, "usr/share/man/man6/yrd.6.gz", gzip_bytes(page))
    for other in PROGRAMS[1:]:
        os.symlink("yrd.6.gz", os.path.join(root, "usr/share/man/man6", other + ".6.gz"))
    doc = "usr/share/doc/yrd"
    write(root, os.path.join(doc, "copyright"), template("copyright", {"YEAR": str(when.year)}))
    changelog = template("changelog", {"DEBVERSION": debian_version, "VERSION": args.version,
                                        "MAINTAINER": MAINTAINER,
                                        "DATE": email.utils.format_datetime(when)})
    write(root, os.path.join(doc, "changelog.Debian.gz"), gzip_bytes(changelog))

    depends = shlib_depends(work, root, args.arch, args.sysroot)
    files, size = [], 0
    for folder, dirs, names in os.walk(root):
        if folder == root:
            dirs.remove("DEBIAN")
        dirs.sort()
        size += 1
        for name in sorted(names):
            path = os.path.join(folder, name)
            if os.path.islink(path):
                size += 1
                continue
            with open(path, "rb") as f:
                files.append((os.path.relpath(path, root), hashlib.md5(f.read()).hexdigest()))
            size += (os.path.getsize(path) + 1023) // 1024
    control = ("Package: yrd\nVersion: %s\nArchitecture: %s\nMaintainer: %s\nInstalled-Size: %d\n"
               "Depends: %s\nSection: games\nPriority: optional\n%s") % (
                   debian_version, args.arch, MAINTAINER, size, depends, DESCRIPTION)
    write(root, "DEBIAN/control", control.encode("utf-8"))
    write(root, "DEBIAN/md5sums", "".join("%s  %s\n" % (md5, path) for path, md5 in sorted(files)).encode())

    for folder, dirs, names in os.walk(root):
        os.chmod(folder, 0o755)
        for name in dirs + names:
            os.utime(os.path.join(folder, name), (epoch, epoch), follow_symlinks=False)
    os.utime(root, (epoch, epoch))

    os.makedirs(args.out, exist_ok=True)
    deb = os.path.join(args.out, "yrd_%s_%s.deb" % (debian_version, args.arch))
    run(["dpkg-deb", "--root-owner-group", "-Zxz", "--build", root, deb], stdout=subprocess.DEVNULL)
    print(deb)


if __name__ == "__main__":
    main()
