#!/usr/bin/env bash
# Installs the build into a scratch root and validates what a desktop needs from it.
# Usage: validate_install.sh <build dir> <scratch dir> <engine folder relative to bin/>
set -euo pipefail
build=$1
root=$2
engine_from_bin=$3
rm -rf "$root"
cmake --install "$build" --prefix "$root" >/dev/null

fail=0
need() {
    if [ ! -s "$root/$1" ]; then
        echo "missing: $1" >&2
        fail=1
    fi
}
need bin/kestrel
need bin/kestrel-1.3
need share/applications/io.kestrel.Kestrel.desktop
need share/applications/io.kestrel.Kestrel13.desktop
need share/metainfo/io.kestrel.Kestrel.metainfo.xml
need share/icons/hicolor/scalable/apps/io.kestrel.Kestrel.svg
for size in 16 22 24 32 48 64 128 256; do
    png=share/icons/hicolor/${size}x${size}/apps/io.kestrel.Kestrel.png
    need "$png"
    # The PNG header holds width and height as big-endian 32-bit numbers at bytes 16 and 20.
    if [ -s "$root/$png" ]; then
        dims=$(od -An -tu1 -j16 -N8 "$root/$png" | awk '{print $3*256+$4 "x" $7*256+$8}')
        if [ "$dims" != "${size}x${size}" ]; then
            echo "$png is $dims" >&2
            fail=1
        fi
    fi
done

# The executables load the browser engine module from the library folder that engine_from_bin
# names relative to them; it must be there, and everything it links must resolve.
module=$root/bin/$engine_from_bin/libkestrel-engine.so
if [ ! -s "$module" ]; then
    echo "no engine module at $module" >&2
    fail=1
elif ldd "$module" | grep -q 'not found'; then
    echo "the engine module links what is not there: $(ldd "$module" | grep 'not found')" >&2
    fail=1
fi

apps=$root/share/applications
desktop-file-validate "$apps/io.kestrel.Kestrel.desktop" "$apps/io.kestrel.Kestrel13.desktop" || fail=1
# Each entry starts its own executable and names the installed icon.
grep -qx 'Exec=kestrel' "$apps/io.kestrel.Kestrel.desktop" || { echo "Kestrel: wrong Exec" >&2; fail=1; }
grep -qx 'Exec=kestrel-1.3' "$apps/io.kestrel.Kestrel13.desktop" || { echo "Kestrel13: wrong Exec" >&2; fail=1; }
grep -qx 'Icon=io.kestrel.Kestrel' "$apps/io.kestrel.Kestrel.desktop" || { echo "wrong Icon" >&2; fail=1; }
appstreamcli validate --no-net "$root/share/metainfo/io.kestrel.Kestrel.metainfo.xml" || fail=1
xmllint --noout "$root/share/icons/hicolor/scalable/apps/io.kestrel.Kestrel.svg" 2>/dev/null ||
    python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' \
        "$root/share/icons/hicolor/scalable/apps/io.kestrel.Kestrel.svg" || fail=1
exit $fail
