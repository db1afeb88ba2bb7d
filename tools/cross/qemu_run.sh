#!/bin/sh
# tools/cross/qemu_run.sh ROOT PROGRAM [ARGUMENT...]: an arm64 program under qemu-user, with ROOT
# (the sysroot's root/) as its file system. The program is told that its own name is a small
# launcher written beside it, PROGRAM.qemu, which starts it the same way: a program that starts
# itself again (GoogleTest's death tests) then runs under qemu too, with no binfmt_misc on the
# machine.
set -e
root=$1
program=$2
shift 2
launcher=$program.qemu
if [ ! -x "$launcher" ]; then
    part=$launcher.$$
    printf '#!/bin/sh\nexec qemu-aarch64 -L "%s" -0 "$0" "%s" "$@"\n' "$root" "$program" >"$part"
    chmod 755 "$part"
    mv -f "$part" "$launcher"
fi
exec qemu-aarch64 -L "$root" -0 "$launcher" "$program" "$@"
