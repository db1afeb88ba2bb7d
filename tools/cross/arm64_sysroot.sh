#!/usr/bin/env bash
# tools/cross/arm64_sysroot.sh: Debian's arm64 libraries for the arm64 build, unpacked once per
# machine into a folder of their own (a sysroot), keyed by the Debian release and the package list:
#   ${YRD_CROSS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/yrd-cross}/arm64-sysroot-<release>-<digest>
# It holds root/ (the packages' files: headers, libraries, pkg-config and CMake files), admin/ (a
# dpkg database of those packages whose file lists name the files where they are in root/, so
# that dpkg-shlibdeps --admindir finds the package and the symbols of each library there), the
# packages' versions (versions.txt), and a file "done" once complete.
#
# The packages are not installed beside the machine's own through multiarch: an arm64 library
# must have exactly the version of its amd64 twin, so installing one upgrades the machine's libc
# and others whenever the archive has moved on. Here apt resolves and downloads them with private
# state (arm64 its only architecture, nothing installed) from the archive the system already
# uses, and dpkg-deb unpacks them: the runtime libraries with everything they need (to link
# against, and for qemu-user to run the programs), the development packages alone (their headers
# and link files; their own dependencies only serve other programs' builds).
# Prints the folder on standard output; everything else goes to standard error.
set -euo pipefail

RUNTIME="libc6 libgcc-s1 libstdc++6 libsdl2-2.0-0 libxmp4 zlib1g libpng16-16"
DEVELOPMENT="libsdl2-dev libxmp-dev zlib1g-dev libpng-dev libgtest-dev"

CACHE=${YRD_CROSS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/yrd-cross}
release=$(cat /etc/debian_version 2>/dev/null || echo unknown)
# The layout's own version is part of the key: a folder of an older layout is made anew.
digest=$(echo "layout 2: $RUNTIME $DEVELOPMENT" | sha256sum | cut -c1-8)
DIR=$CACHE/arm64-sysroot-${release//\//-}-$digest
mkdir -p "$CACHE"
exec 9>"$CACHE/.lock-arm64"
flock 9

if [ ! -f "$DIR/done" ]; then
    work=$(mktemp -d "$CACHE/.work.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    apt_dir=$work/apt
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$work/debs"
    : >"$apt_dir/status"
    : >"$apt_dir/bin.sources"
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        cat "$f" >>"$apt_dir/bin.sources"
        printf '\n' >>"$apt_dir/bin.sources"
    done
    if [ ! -s "$apt_dir/bin.sources" ]; then
        echo "arm64_sysroot: no /etc/apt/sources.list.d/*.sources to take the archive from" >&2
        exit 1
    fi
    apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/bin.sources" -o Dir::Etc::SourceParts=/dev/null
              -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::State::status=$apt_dir/status"
              -o "Dir::Cache=$apt_dir/cache" -o Dir::Etc::Preferences=/dev/null
              -o Dir::Etc::PreferencesParts=/dev/null
              -o APT::Architecture=arm64 -o APT::Architectures::=arm64
              -o APT::Install-Recommends=false -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
    echo "arm64_sysroot: resolving $RUNTIME" >&2
    apt-get -q "${apt_opts[@]}" update >&2
    # What a machine with nothing installed would install for the runtime libraries.
    # shellcheck disable=SC2086
    packages=$(apt-get -q -s "${apt_opts[@]}" install $RUNTIME | awk '/^Inst / {print $2}')
    # shellcheck disable=SC2086
    (cd "$work/debs" && apt-get -q "${apt_opts[@]}" download $packages $DEVELOPMENT >&2)

    rm -rf "$DIR.part"
    mkdir -p "$DIR.part/root" "$DIR.part/admin/info" "$DIR.part/admin/updates"
    : >"$DIR.part/admin/status"
    # The database's layout with the architecture in the names of its files (zlib1g:arm64.list).
    echo 1 >"$DIR.part/admin/info/format"
    for deb in "$work"/debs/*.deb; do
        dpkg-deb -x "$deb" "$DIR.part/root"
        name=$(dpkg-deb -f "$deb" Package)
        # The database names a Multi-Arch: same package with its architecture.
        key=$name
        [ "$(dpkg-deb -f "$deb" Multi-Arch)" = same ] && key=$name:$(dpkg-deb -f "$deb" Architecture)
        dpkg-deb -c "$deb" | awk -v root="$DIR/root" '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, "");
                                    sub(/ -> .*/, ""); sub(/^\./, ""); sub(/\/$/, ""); print root $0 }' \
            >"$DIR.part/admin/info/$key.list"
        control=$work/control-$name
        dpkg-deb -e "$deb" "$control"
        for part in shlibs symbols; do
            [ -f "$control/$part" ] && cp "$control/$part" "$DIR.part/admin/info/$key.$part"
        done
        { dpkg-deb -f "$deb" Package Version Architecture Multi-Arch Maintainer Source Description
          echo "Status: install ok installed"
          echo; } >>"$DIR.part/admin/status"
        echo "$name $(dpkg-deb -f "$deb" Version)" >>"$DIR.part/versions.txt"
    done
    # A link to an absolute path (libz.so -> /lib/...) points into the root instead.
    find "$DIR.part/root" -type l -lname '/*' | while read -r link; do
        ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$DIR.part/root$(readlink "$link")")" "$link"
    done
    # The arm64 loader reads no library cache of the machine's own.
    mkdir -p "$DIR.part/root/etc"
    : >"$DIR.part/root/etc/ld.so.cache"
    touch "$DIR.part/done"
    rm -rf "$DIR"
    mv "$DIR.part" "$DIR"
    echo "arm64_sysroot: $DIR ($(wc -l <"$DIR/versions.txt") packages)" >&2
fi
echo "$DIR"
