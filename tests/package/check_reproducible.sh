#!/bin/sh
# The same source gives the same packages: the release packages are made
# twice, in two fresh build directories of different names and some seconds
# apart, and compared byte for byte. SOURCE_DATE_EPOCH is unset, so the
# packages take their time stamps from the changelog, and those are checked
# against what dpkg-parsechangelog says. Both builds run under umask 022:
# cpack gives the members of a .deb the modes that the umask leaves them.
# Their home directory is an empty one of the scratch root's, and stays
# empty: nothing the build runs keeps its state in the user's home (as
# rpmbuild would, in Debian's ~/.rpmdb).
#
# check_reproducible.sh SOURCE_DIR BUILD_DIR CMAKE CPACK PACKAGE...
#   each PACKAGE is a file name; one with -windows- in it (the zip, the .msi)
#   comes from the package-windows preset, the others from the package preset.
set -eu
source=$1 build=$2 cmake=$3 cpack=$4
shift 4

fail() { echo "FAIL: $*"; exit 1; }

. "$(dirname "$0")/../../scripts/build_tree.sh"

[ $# -gt 0 ] || fail "no package to compare"
# The scratch root is the build directory's own, and nothing else is removed.
remove_build_tree "$build" reproducibility
root="$build/reproducibility"
mkdir -p "$root/home"

unset SOURCE_DATE_EPOCH
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-4}
windows=no
for package in "$@"; do
  case "$package" in *-windows-*) windows=yes ;; esac
done

# make_packages DIRECTORY: configure, build and pack the presets there.
make_packages() {
  dir=$1
  log="$dir.log"
  (
    umask 022
    export HOME="$root/home"
    cd "$source"
    "$cmake" --preset package -B "$dir/linux" &&
      "$cmake" --build "$dir/linux" --parallel "$jobs" &&
      (cd "$dir/linux" && "$cpack")
    if [ "$windows" = yes ]; then
      "$cmake" --preset package-windows -B "$dir/windows" -DCPACK_PACKAGE_DIRECTORY="$dir/windows" &&
        "$cmake" --build "$dir/windows" --parallel "$jobs" &&
        (cd "$dir/windows" && "$cpack")
    fi
  ) > "$log" 2>&1 || { tail -40 "$log"; fail "making the packages in $dir failed (log: $log)"; }
}

package_in() {
  case "$2" in
    *-windows-*) echo "$1/windows/$2" ;;
    *) echo "$1/linux/$2" ;;
  esac
}

first="$root/first"
second="$root/second-build-in-a-longer-directory"
make_packages "$first"
sleep 2  # a zip's times have a resolution of two seconds
make_packages "$second"

differing=
for package in "$@"; do
  one=$(package_in "$first" "$package")
  two=$(package_in "$second" "$package")
  [ -f "$one" ] || fail "no $one"
  [ -f "$two" ] || fail "no $two"
  if cmp "$one" "$two"; then
    echo "$package: the same from both builds"
  else
    differing="$differing $package"
  fi
done
[ -z "$differing" ] || fail "differ between $first and $second:$differing"
written=$(cd "$root/home" && find . -mindepth 1 | head -5)
[ -z "$written" ] || fail "the builds wrote into their home directory $root/home: $written"

# The packages' time stamps are the changelog's date, the one Debian's tools read.
if command -v dpkg-parsechangelog > /dev/null; then
  epoch=$(dpkg-parsechangelog -l "$source/cmake/packaging/changelog" -STimestamp)
  expected=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
  for package in "$@"; do
    case "$package" in
      *.tar.gz)
        stamps=$(TZ=UTC tar --full-time -tvzf "$(package_in "$first" "$package")" | awk '{ print $4, $5 }' | sort -u)
        [ "$stamps" = "$expected" ] || fail "$package: time stamps '$stamps', not the changelog's '$expected'"
        echo "$package: every entry dated $expected"
        ;;
      *.rpm)
        # Its build time and every file's time (rpm's database in the scratch root).
        stamps=$(rpm --dbpath "$root/rpmdb" -qp --qf '%{BUILDTIME}\n[%{FILEMTIMES}\n]' \
                   "$(package_in "$first" "$package")" | sort -u)
        [ "$stamps" = "$epoch" ] || fail "$package: build and file times '$stamps', not the changelog's $epoch"
        echo "$package: built and every file dated $expected"
        ;;
      *.msi)
        stamps=$(TZ=UTC msiinfo suminfo "$(package_in "$first" "$package")" | sed -n 's/^\(Created\|Last saved\): //p' | sort -u)
        [ "$stamps" = "$(date -u -d "@$epoch" '+%a %b %e %H:%M:%S %Y')" ] ||
          fail "$package: created and saved '$stamps', not at the changelog's $expected"
        echo "$package: created and saved $expected"
        ;;
    esac
  done
fi
