#!/bin/sh
# A SOURCE_DATE_EPOCH set when cpack runs takes precedence over the
# changelog's date: the packages are made again with another date set, in
# the build directory's own scratch tree, and every entry of the tarball and
# of the Debian package (its members and its files) carries that date.
# Given the Windows packages' build directory as well, its cpack makes the
# zip and the installer with that date set, and the installer is created
# and saved at it.
#
# check_source_date_epoch.sh BUILD_DIR CPACK CHANGELOG [WINDOWS_BUILD_DIR]
set -eu
build=$1 cpack=$2 changelog=$3 windows_build=${4:-}

fail() { echo "FAIL: $*"; exit 1; }

. "$(dirname "$0")/../../scripts/build_tree.sh"

remove_build_tree "$build" source-date-epoch
root="$build/source-date-epoch"
mkdir -p "$root"

# 2009-02-13 23:31:30 UTC: any date but the changelog's.
epoch=1234567890
if command -v dpkg-parsechangelog > /dev/null; then
  [ "$(dpkg-parsechangelog -l "$changelog" -STimestamp)" != "$epoch" ] ||
    fail "the changelog's date is the one this test sets"
fi
expected=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')

(cd "$build" && SOURCE_DATE_EPOCH=$epoch "$cpack" -B "$root") > "$root.log" 2>&1 ||
  { tail -20 "$root.log"; fail "cpack failed (log: $root.log)"; }

# dates LISTING: the distinct dates in `tar -tv --full-time` output.
dates() { echo "$1" | awk '{ print $4, $5 }' | sort -u; }

tarball=$(ls "$root"/dorvanel-*-linux-*.tar.gz)
stamps=$(dates "$(TZ=UTC tar --full-time -tvzf "$tarball")")
[ "$stamps" = "$expected" ] || fail "$(basename "$tarball"): dated '$stamps', not '$expected'"
echo "$(basename "$tarball"): every entry dated $expected"

for deb in "$root"/dorvanel_*.deb; do
  [ -f "$deb" ] || continue  # made where dpkg is
  # The ar members' own dates, then the files' in the data and control parts.
  members=$(TZ=UTC ar tv "$deb" | awk '{ print $4, $5, $6, $7 }' | sort -u)
  [ "$members" = "$(date -u -d "@$epoch" '+%b %e %H:%M %Y')" ] ||
    fail "$(basename "$deb"): members dated '$members'"
  stamps=$(dates "$(dpkg-deb --fsys-tarfile "$deb" | TZ=UTC tar --full-time -tv)")
  [ "$stamps" = "$expected" ] || fail "$(basename "$deb"): files dated '$stamps', not '$expected'"
  stamps=$(dates "$(dpkg-deb --ctrl-tarfile "$deb" | TZ=UTC tar --full-time -tv)")
  [ "$stamps" = "$expected" ] || fail "$(basename "$deb"): control dated '$stamps', not '$expected'"
  echo "$(basename "$deb"): every file dated $expected"
done

if [ -n "$windows_build" ]; then
  [ -f "$windows_build/CPackConfig.cmake" ] || fail "no Windows build in $windows_build (its workflow runs first)"
  (cd "$windows_build" && SOURCE_DATE_EPOCH=$epoch "$cpack" -B "$root/windows") > "$root/windows.log" 2>&1 ||
    { tail -20 "$root/windows.log"; fail "cpack of the Windows packages failed (log: $root/windows.log)"; }
  msi=$(ls "$root"/windows/dorvanel-*-windows-*.msi)
  stamps=$(TZ=UTC msiinfo suminfo "$msi" | sed -n 's/^\(Created\|Last saved\): //p' | sort -u)
  [ "$stamps" = "$(date -u -d "@$epoch" '+%a %b %e %H:%M:%S %Y')" ] ||
    fail "$(basename "$msi"): created and saved '$stamps', not at $expected"
  echo "$(basename "$msi"): created and saved $expected"
fi
