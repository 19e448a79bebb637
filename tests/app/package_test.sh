#!/usr/bin/env bash
# Builds the Debian packages with CPack (or takes the ones in KESTREL_PACKAGE_DIR), checks them
# with lintian (no error allowed), unpacks them into a scratch root, validates the desktop files
# there, and starts the unpacked program against the unpacked sample portal on a free port
# (--portal): the portal must see the start-up list page and every poster on it.
# Usage: package_test.sh <build dir> <scratch dir> <titles per page>
set -uo pipefail
build=$1
scratch=$2
titles=$3
root=$scratch/root
rm -rf "$scratch"
mkdir -p "$scratch/debs" "$root"

fail=0
problem() {
    echo "$*" >&2
    fail=1
}

debs=${KESTREL_PACKAGE_DIR:-}
if [ -z "$debs" ]; then
    debs=$scratch/debs
    if ! (cd "$build" && cpack -G DEB -B "$debs" >"$scratch/cpack.log" 2>&1); then
        cat "$scratch/cpack.log" >&2
        echo "cpack failed" >&2
        exit 1
    fi
fi
program_deb=$(ls "$debs"/kestrel_*.deb 2>/dev/null | head -n1)
portal_deb=$(ls "$debs"/kestrel-sample-portal_*.deb 2>/dev/null | head -n1)
if [ -z "$program_deb" ] || [ -z "$portal_deb" ]; then
    echo "missing packages in $debs: $(ls "$debs")" >&2
    exit 1
fi
for deb in "$program_deb" "$portal_deb"; do
    dpkg-deb -x "$deb" "$root" || problem "cannot unpack $deb"
done

# Dependencies come from dpkg-shlibdeps: the program's name the Qt libraries it links.
depends=$(dpkg-deb -f "$program_deb" Depends)
for lib in libqt6webenginewidgets6 libqt6widgets6 libcurl4 libboost-regex libicu72 \
    libqt6webenginecore6-bin; do
    grep -q "$lib" <<<"$depends" || problem "kestrel does not depend on $lib: $depends"
done
grep -q "libcpp-httplib" <<<"$(dpkg-deb -f "$portal_deb" Depends)" ||
    problem "kestrel-sample-portal does not depend on cpp-httplib"

# lintian, as Debian checks a package: any error fails the test; warnings are shown.
for deb in "$program_deb" "$portal_deb"; do
    lintian_out=$(lintian --no-cfg "$deb" 2>&1)
    echo "lintian $(basename "$deb"):"
    echo "$lintian_out"
    if grep -q '^E: ' <<<"$lintian_out"; then
        problem "lintian reports errors on $(basename "$deb")"
    fi
done

# Each file in the package it belongs to.
program_files=$(dpkg-deb -c "$program_deb")
portal_files=$(dpkg-deb -c "$portal_deb")
for file in usr/bin/kestrel usr/bin/kestrel-1.3 \
    usr/share/applications/io.kestrel.Kestrel.desktop \
    usr/share/applications/io.kestrel.Kestrel13.desktop \
    usr/share/metainfo/io.kestrel.Kestrel.metainfo.xml \
    usr/share/icons/hicolor/scalable/apps/io.kestrel.Kestrel.svg \
    usr/share/icons/hicolor/48x48/apps/io.kestrel.Kestrel.png \
    usr/share/man/man1/kestrel.1.gz usr/share/man/man1/kestrel-1.3.1.gz \
    usr/share/doc/kestrel/copyright usr/share/doc/kestrel/changelog.gz; do
    grep -q " \./$file\$" <<<"$program_files" || problem "kestrel lacks /$file"
done
for file in usr/share/doc/kestrel-sample-portal/copyright \
    usr/share/doc/kestrel-sample-portal/changelog.gz; do
    grep -q " \./$file\$" <<<"$portal_files" || problem "kestrel-sample-portal lacks /$file"
done
# The browser engine module, where the program's run path leads.
grep -q " \./usr/lib/.*kestrel/libkestrel-engine\.so\$" <<<"$program_files" ||
    problem "kestrel lacks the browser engine module"
grep -q " \./usr/bin/kestrel-sample-portal\$" <<<"$portal_files" ||
    problem "kestrel-sample-portal lacks /usr/bin/kestrel-sample-portal"

apps=$root/usr/share/applications
desktop-file-validate "$apps/io.kestrel.Kestrel.desktop" "$apps/io.kestrel.Kestrel13.desktop" ||
    problem "desktop entries do not validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/io.kestrel.Kestrel.metainfo.xml" ||
    problem "metainfo does not validate"

# The unpacked program against the unpacked portal, on a port nothing listens on: the program
# is pointed at it with --portal, and a settings file of the machine's user stays out of it.
. "$(dirname "$0")/../support/portal_run.sh"
port=$(free_port) || { echo "no free port" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 XDG_CONFIG_HOME=$scratch/config
"$root/usr/bin/kestrel-sample-portal" --port "$port" --log-requests >"$scratch/portal.log" 2>&1 &
portal=$!
# The program asks for its first page as it starts: the portal must be listening by then.
for _ in $(seq 1 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.05
done
"$root/usr/bin/kestrel" --portal "http://127.0.0.1:$port" >"$scratch/kestrel.log" 2>&1 &
program=$!
cleanup() {
    kill "$program" "$portal" 2>/dev/null
    wait "$program" "$portal" 2>/dev/null
}
trap cleanup EXIT

posters=$(wait_for_start_page "$scratch/portal.log" "$program" "$titles") ||
    problem "no list page request"
if [ "$posters" -lt "$titles" ]; then
    problem "the portal saw $posters of $titles poster requests"
    tail -n 20 "$scratch/kestrel.log" >&2
fi
kill -0 "$program" 2>/dev/null || problem "the installed program ended early"
exit $fail
