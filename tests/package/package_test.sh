#!/usr/bin/env bash
# The Debian package as a user gets it: built with CPack from this build,
# unpacked into a scratch root with dpkg-deb -x, and run from another folder.
# Each program must find its templates and resources relative to itself.
#   package_test.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log"; fail "cpack"; }
deb=$(ls "$scratch"/out/velt-kvx_*.deb)
echo "package: $(basename "$deb"), $(du -k "$deb" | cut -f1) KiB"

# Dependencies come from the linked libraries (dpkg-shlibdeps), not from a list.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libc6 libqt6widgets6 libpugixml1v5 libxml2 libzip4 libcurl4 libssl3; do
  grep -q "$lib" <<<"$depends" || fail "$lib missing from Depends"
done

dpkg-deb -x "$deb" "$scratch/root"
usr=$scratch/root/usr
for f in bin/velt-kvx bin/velt-kvx-cli bin/velt-kvx-devsim \
         share/velt-kvx/templates/iec104.pkg share/velt-kvx/templates/iec61850.pkg \
         share/velt-kvx/resources/png/logo.png share/applications/velt-kvx.desktop \
         share/icons/hicolor/256x256/apps/velt-kvx.png share/bash-completion/completions/velt-kvx-cli \
         share/man/man1/velt-kvx.1.gz share/man/man1/velt-kvx-cli.1.gz share/man/man1/velt-kvx-devsim.1.gz \
         share/doc/velt-kvx/copyright share/doc/velt-kvx/changelog.gz; do
  [ -e "$usr/$f" ] || fail "$f is not in the package"
done
[ ! -e "$usr/share/velt-kvx/resources/protocols/iec61850/schemas" ] || fail "the IEC schema files are in the package"

# From another folder, with a home of its own.
mkdir -p "$scratch/elsewhere" "$scratch/home"
cd "$scratch/elsewhere"
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config XDG_DATA_HOME=$scratch/home/.local/share
unset VELT_KVX_RESOURCES

cli=$usr/bin/velt-kvx-cli
"$cli" --help >help.txt
# The manual page names every group the program offers.
for group in $(awk '/^  [a-z0-9]/ && $1 != "velt-kvx-cli" { print $1 }' help.txt | sort -u) scl; do
  zcat "$usr/share/man/man1/velt-kvx-cli.1.gz" | grep -q "^\.B $group\$" || fail "the manual page lacks the group $group"
done
bash -n "$usr/share/bash-completion/completions/velt-kvx-cli" || fail "completion script"

for protocol in iec104 iec61850; do
  id=$("$cli" template list "$protocol" | head -n1 | cut -d' ' -f1)
  [ -n "$id" ] || fail "no $protocol template found"
  out=new_$protocol.$([ $protocol = iec104 ] && echo 104 || echo cid)
  "$cli" template new "$protocol" "$id" "$out" >/dev/null
  [ -s "$out" ] || fail "template $id of $protocol was not saved"
  echo "template $protocol $id saved: $(wc -c <"$out") bytes"
done

gui=$(QT_QPA_PLATFORM=offscreen VELT_KVX_EXIT_AFTER_SHOW=1 timeout 60 "$usr/bin/velt-kvx" 2>&1) || { echo "$gui"; fail "velt-kvx did not start"; }
echo "$gui"
grep -qx "resources: $usr/share/velt-kvx/resources" <<<"$gui" || fail "the program did not find its resources"
grep -qx "templates: $usr/share/velt-kvx/templates (iec104.pkg, iec61850.pkg)" <<<"$gui" || fail "the program did not find its templates"

if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" || fail "lintian reports errors"
fi
echo "package test passed"
