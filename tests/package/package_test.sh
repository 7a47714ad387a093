#!/usr/bin/env bash
# The Debian package of a build tree, as an operator gets it: built by cpack, its files and
# Depends checked, unpacked with dpkg -x into a temporary folder, and its programs run from there.
# Usage: package_test.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$1 source=$2 version=$3
out="$build/package-test"
rm -rf "$out"
mkdir -p "$out"
tmp=$(mktemp -d /tmp/kova3-package-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" > "$out/cpack.log" 2>&1 \
  || { cat "$out/cpack.log"; fail "cpack could not build the package"; }
debs=("$out"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb in $out, found: ${debs[*]}"
deb=${debs[0]}
echo "package: $(basename "$deb")"

# Files: exactly these, nothing of the build (tests, static libraries, benchmarks) besides.
expected=(
  ./usr/bin/kova3
  ./usr/bin/kova3-sim
  ./usr/lib/udev/rules.d/60-kova3-ftdi.rules
  ./usr/share/applications/kova3.desktop
  ./usr/share/doc/kova3/changelog.gz
  ./usr/share/doc/kova3/copyright
  ./usr/share/icons/hicolor/48x48/apps/kova3.png
  ./usr/share/icons/hicolor/scalable/apps/kova3.svg
  ./usr/share/man/man1/kova3-sim.1.gz
  ./usr/share/man/man1/kova3.1.gz
)
for kind in models shells languages; do
  for f in "$source/data/$kind"/*; do expected+=("./usr/share/kova3/$kind/$(basename "$f")"); done
done
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sort > "$tmp/files"
printf '%s\n' "${expected[@]}" | sort > "$tmp/expected"
diff -u "$tmp/expected" "$tmp/files" || fail "the package's files differ from the list above"
# Owned by root, programs executable, data files not.
dpkg-deb -c "$deb" | awk '$2 != "root/root" {print; bad=1} END {exit bad}' \
  || fail "files not owned by root/root"
dpkg-deb -c "$deb" | grep -E '^-rwxr-xr-x .* \./usr/bin/kova3$' > /dev/null || fail "kova3 mode"
dpkg-deb -c "$deb" | grep -E '^-rw-r--r-- .* \./usr/share/kova3/shells/' > /dev/null \
  || fail "shell files mode"

# Control fields: the version of the build, and Depends from the programs' libraries.
[ "$(dpkg-deb -f "$deb" Package)" = kova3 ] || fail "Package field"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version field: $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libc6 libstdc\\+\\+6 libqt6core6 libqt6gui6 libqt6widgets6 libsqlite3-0; do
  echo "$depends" | grep -Eq "(^|, )$lib( \\(>= [^)]+\\))?(,|$)" || fail "Depends lacks $lib"
done

# Unpacked anywhere, the programs run and find their shipped files beside themselves.
dpkg -x "$deb" "$tmp/root"
kova3="$tmp/root/usr/bin/kova3"
export KOVA3_DATA_DIR="$tmp/data" QT_QPA_PLATFORM=offscreen
[ "$("$kova3" --version)" = "kova3 $version" ] || fail "kova3 --version: $("$kova3" --version)"
"$kova3" --help > "$tmp/help"
for word in REQCOMPORT= LOGFILE= KOVA3_DATA_DIR ports.cfg KOVA3.cfg \
            "Shipped files (models, shells, languages): $tmp/root/usr/share/kova3" \
            "in the data directory (now $tmp/data)"; do
  grep -qF -- "$word" "$tmp/help" || fail "kova3 --help does not mention: $word"
done
set +e
"$kova3" --no-such-option REQCOMPORT=3 > "$tmp/out" 2> "$tmp/err"
rc=$?
set -e
[ $rc -eq 2 ] || fail "an unknown option gave exit status $rc, not 2"
grep -q 'unknown option --no-such-option' "$tmp/err" || fail "unknown option message: $(cat "$tmp/err")"
[ ! -e "$tmp/data" ] || fail "the options touched the data directory"
"$tmp/root/usr/bin/kova3-sim" --help | grep -q -- '--personality' || fail "kova3-sim --help"

# The plan of a shipped shell and its shipped follow-on, found beside it in the unpacked package.
shells="$tmp/root/usr/share/kova3/shells"
"$kova3" --plan "$shells/Shell6in.cfg" > "$tmp/plan" 2> "$tmp/err" \
  || fail "kova3 --plan: $(cat "$tmp/err")"
echo "kova3 --plan: $(cat "$tmp/plan")"
for field in '"layers":8,' "\"follow_on\":\"$shells/Shell6in.fin\"" '"moves":' '"tape_feet":'; do
  grep -qF -- "$field" "$tmp/plan" || fail "kova3 --plan does not give $field"
done

# The manual pages and the desktop entry are well formed.
for page in kova3 kova3-sim; do
  zcat "$tmp/root/usr/share/man/man1/$page.1.gz" | head -1 | grep -q "^\\.TH .*\"kova3 $version\"" \
    || fail "$page.1 header"
  if command -v groff > /dev/null; then
    zcat "$tmp/root/usr/share/man/man1/$page.1.gz" | groff -man -Tutf8 -ww -z 2> "$tmp/groff"
    [ ! -s "$tmp/groff" ] || fail "$page.1: $(cat "$tmp/groff")"
  fi
done
if command -v desktop-file-validate > /dev/null; then
  desktop-file-validate "$tmp/root/usr/share/applications/kova3.desktop" || fail "desktop entry"
fi
echo "package test passed"
