#!/usr/bin/env bash
# The installed layouts: the Debian package made from this build (its control
# fields and file list, and the program in it running its self-test), and the
# links of a user install made by the install step of a user build.
# Arguments: the build folder, the source folder, the built program.
set -euo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
program=$(realpath "$3")
work=$(mktemp -d)
# The package's install writes its list of files into the build folder: the
# one there before is put back.
manifest=$build/install_manifest.txt
[ ! -e "$manifest" ] || cp "$manifest" "$work/manifest.before"
finish() {
    if [ -e "$work/manifest.before" ]; then cp "$work/manifest.before" "$manifest"; else rm -f "$manifest"; fi
    rm -rf "$work"
}
trap finish EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
version=$(sed -n 's/.*APP_VERSION = QStringLiteral("\([0-9.]*\)").*/\1/p' "$source/src/app/config.h")
[ -n "$version" ] || fail "no version in config.h"

selftest() {  # program, data folder
    mkdir -p "$2"
    VELCURIN_DATA=$2 VELCURIN_NO_DIALOG=1 HOME=$work/home QT_QPA_PLATFORM=offscreen "$1" --selftest >"$work/selftest.out" 2>&1 \
        || { cat "$work/selftest.out" >&2; fail "$1 --selftest failed"; }
}

# ---- the package
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >"$work/cpack.log" 2>&1) \
    || { cat "$work/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$work"/deb/velcurin_"$version"_*.deb 2>/dev/null | head -1)
[ -f "$deb" ] || fail "no package for version $version"
info=$(dpkg-deb --info "$deb")
for field in "Package: velcurin" "Version: $version" "Architecture: $(dpkg --print-architecture)"; do
    grep -qF "$field" <<<"$info" || fail "control lacks '$field'"
done
grep -q '^ Depends:.*libqt6widgets6.*' <<<"$info" || fail "Depends lacks the Qt libraries"
grep -q '^ Depends:.*libsqlite3-0' <<<"$info" || fail "Depends lacks SQLite"
contents=$(dpkg-deb --contents "$deb" | awk '{print $NF}')
for path in ./usr/bin/velcurin ./usr/bin/velcurin-deb-install ./usr/share/applications/Velcurin.desktop \
            ./usr/share/icons/hicolor/scalable/apps/velcurin.svg ./usr/share/velcurin/resources/portal/site.html \
            ./usr/share/velcurin/installed; do
    grep -qxF "$path" <<<"$contents" || fail "package lacks $path"
done
grep -q 'lib/velcurin\|_update' <<<"$contents" && fail "package holds an updatable layout"
# The helper pkexec runs as root is root's, written by nobody else, and no set-uid program.
listing=$(dpkg-deb --contents "$deb")
grep -qE '^-rwxr-xr-x root/root .* \./usr/bin/velcurin-deb-install$' <<<"$listing" \
    || fail "the install helper is not a plain root-owned program"
dpkg-deb -x "$deb" "$work/root"
desktop=$work/root/usr/share/applications/Velcurin.desktop
grep -qx 'Exec=velcurin' "$desktop" || fail "desktop entry does not start velcurin"
grep -qx 'Exec=velcurin --selftest' "$desktop" || fail "desktop entry lacks the self-test action"
grep -qx 'Name\[fa\]=بررسی سیستم' "$desktop" || fail "self-test action lacks its Persian name"
selftest "$work/root/usr/bin/velcurin" "$work/data-deb"

# ---- the links of a user install (the install step of a user build, run on a version folder)
prefix=$work/prefix
run_links() {
    cmake -DCMAKE_INSTALL_PREFIX="$prefix" -Dvelcurin_install_version="$1" \
        -Dvelcurin_desktop_source="$source/packaging/Velcurin.desktop" -Dvelcurin_datadir=share \
        -P "$source/cmake/InstallUserLinks.cmake" >/dev/null
}
for v in 1.0.0 1.0.1; do
    mkdir -p "$prefix/lib/velcurin/versions/$v/resources"
    cp "$program" "$prefix/lib/velcurin/versions/$v/velcurin"
    cp -r "$source/resources/." "$prefix/lib/velcurin/versions/$v/resources/"
    run_links "$v"
    [ "$(readlink "$prefix/lib/velcurin/current")" = "versions/$v" ] || fail "current does not name $v"
    [ "$(readlink "$prefix/bin/velcurin")" = "../lib/velcurin/current/velcurin" ] || fail "bin/velcurin link"
    [ ! -e "$prefix/lib/velcurin/current.tmp" ] || fail "current.tmp left"
done
grep -qx "Exec=$prefix/bin/velcurin" "$prefix/share/applications/Velcurin.desktop" || fail "desktop entry Exec"
grep -qx "Exec=$prefix/bin/velcurin --selftest" "$prefix/share/applications/Velcurin.desktop" || fail "self-test action Exec"
selftest "$prefix/bin/velcurin" "$work/data-user"
echo "install layouts ok (version $version)"
