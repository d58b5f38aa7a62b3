#!/bin/sh
# The package preset, configured where no program can be found, fails once
# and names every program the packages need, each with its Debian package,
# and the one apt-get command that brings them all.
#
# check_missing_tools.sh BUILD_DIR SOURCE_DIR CMAKE MAKE_PROGRAM CXX_COMPILER
set -eu
build=$1 source=$2 cmake=$3 make_program=$4 compiler=$5

fail() { echo "FAIL: $*"; exit 1; }

. "$source/scripts/build_tree.sh"
remove_build_tree "$build" missing-tools
root="$build/missing-tools"
mkdir -p "$root"

# Every program search looks below a root that does not exist; the build
# tool and the compiler are given by their paths.
status=0
(cd "$source" && "$cmake" --preset package -B "$root/build" -DCMAKE_MAKE_PROGRAM="$make_program" \
   -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_FIND_ROOT_PATH="$root/nowhere" \
   -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=ONLY) > "$root/configure.log" 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "the configure passed without a single program"
errors=$(grep -c '^CMake Error' "$root/configure.log" || true)
[ "$errors" -eq 1 ] || { cat "$root/configure.log"; fail "$errors errors, not one message"; }
for pair in "gzip gzip" "tar tar" "dpkg dpkg" "dpkg-deb dpkg" "rpmbuild rpm" "rpm rpm" "rpmlint rpmlint" \
            "man man-db" "readelf binutils" "ar binutils" "dpkg-parsechangelog dpkg-dev" \
            "unshare util-linux" "chroot coreutils" "mmdebstrap mmdebstrap" \
            "x86_64-w64-mingw32-g++ g++-mingw-w64-x86-64" "wine wine" "wine64 wine64" \
            "wixl wixl" "msibuild msitools" "msiinfo msitools" "faketime faketime"; do
  program=${pair% *} package=${pair#* }
  grep -q "^ *$program ($package): " "$root/configure.log" || fail "the message does not name $program ($package)"
  # The apt-get line (wrapped by CMake over several lines) names the package.
  sed -n '/Debian: apt-get install/,/^Call Stack/p' "$root/configure.log" | grep -q -w -e "$package" ||
    fail "the apt-get line does not name $package"
done
echo "one message names every missing program and its Debian package:"
sed -n '/cannot be made and tested/,/^Call Stack/p' "$root/configure.log" | sed '$d'
