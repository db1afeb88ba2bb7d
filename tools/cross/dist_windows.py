#!/usr/bin/env python3
"""tools/cross/dist_windows.py: the zip a Windows user downloads, yrd-windows-x86_64.zip.

Everything under one folder, yrd/: the three programs, the default data, README.txt for Windows
users (with CRLF line ends) and the licence texts of the libraries linked into the programs. The
same inputs give the same bytes: fixed order, fixed dates, fixed attributes, fixed compression.
"""
import argparse
import os
import sys
import zipfile

FIXED_DATE = (2026, 1, 1, 0, 0, 0)
HERE = os.path.dirname(os.path.abspath(__file__))


def licence_files(prefixes):
    """(name in the zip, file) for each library's licence."""
    found = []
    for prefix in prefixes:
        folder = os.path.join(prefix, "licence")
        for name in sorted(os.listdir(folder)):
            found.append(("licences/" + name, os.path.join(folder, name)))
    found.append(("licences/zlib.txt", "/usr/share/doc/libz-mingw-w64-dev/copyright"))
    found.append(("licences/mingw-w64-runtime.txt", "/usr/share/doc/mingw-w64-x86-64-dev/copyright"))
    return found


def crlf(data):
    return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True, help="the Windows build folder (the .exe files)")
    parser.add_argument("--data", required=True, help="the folder with system.xm and yrd.dat")
    parser.add_argument("--prefixes", required=True, help="the library folders, ';' between them")
    parser.add_argument("--out", required=True, help="the zip to write")
    args = parser.parse_args()

    entries = []  # (name, bytes, text)
    for exe in ("yrd.exe", "yrd-capture.exe", "yrd-peek.exe"):
        entries.append((exe, os.path.join(args.build, exe), False))
    for data in ("system.xm", "yrd.dat"):
        entries.append((data, os.path.join(args.data, data), False))
    entries.append(("README.txt", os.path.join(HERE, "README-windows.txt"), True))
    prefixes = [p for p in args.prefixes.split(";") if p]
    for name, path in licence_files(prefixes):
        entries.append((name, path, True))

    missing = [path for _, path, _ in entries if not os.path.isfile(path)]
    if missing:
        sys.exit("dist_windows: missing " + ", ".join(missing))

    part = args.out + ".part"
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    with zipfile.ZipFile(part, "w") as z:
        for name, path, text in entries:
            with open(path, "rb") as f:
                data = f.read()
            if text:
                data = crlf(data)
            info = zipfile.ZipInfo("yrd/" + name, date_time=FIXED_DATE)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 0  # made on "MS-DOS": no Unix owners or modes
            info.external_attr = 0x20  # the archive bit, as Windows' own zips have
            z.writestr(info, data, compress_type=zipfile.ZIP_DEFLATED, compresslevel=9)
    os.replace(part, args.out)
    print(args.out)


if __name__ == "__main__":
    main()
