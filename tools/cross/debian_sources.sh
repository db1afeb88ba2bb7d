#!/usr/bin/env bash
# tools/cross/debian_sources.sh DEST NAME=VERSION...: fetches Debian source packages with apt's own
# tools and unpacks each into DEST (DEST/<name>-<upstream version>/). The archive is the one the
# system already uses: deb-src twins of /etc/apt/sources.list.d/*.sources are written at run time
# into a private sources list with private apt state under DEST, so the machine's own package
# lists stay as they are. Everything goes to standard error.
set -euo pipefail
if [ $# -lt 2 ]; then
    echo "usage: $0 DEST NAME=VERSION..." >&2
    exit 2
fi
dest=$1
shift
apt_dir="$dest/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
: >"$apt_dir/src.sources"
found=0
for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed -e 's/^Types:.*/Types: deb-src/' "$f" >>"$apt_dir/src.sources"
    printf '\n' >>"$apt_dir/src.sources"
    found=1
done
if [ "$found" = 0 ]; then
    echo "debian_sources: no /etc/apt/sources.list.d/*.sources to take the archive from" >&2
    exit 1
fi
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/src.sources" -o Dir::Etc::SourceParts=/dev/null
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
          -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
echo "debian_sources: fetching $*" >&2
apt-get -q "${apt_opts[@]}" update >&2
mkdir -p "$dest/src"
(cd "$dest/src" && apt-get -q "${apt_opts[@]}" source --download-only "$@" >&2)
for dsc in "$dest/src"/*.dsc; do
    (cd "$dest/src" && dpkg-source -q --no-check -x "$(basename "$dsc")" >&2)
done
