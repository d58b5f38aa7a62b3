#!/bin/sh
# The package-linux preset needs nothing but the build tools (CMake, g++,
# make) and the base system: configured, built and packaged with a PATH
# that lacks every program the other package workflows use, and with
# CMake's program search kept to that PATH, it makes the .deb and the
# tarball, the same bytes as the package workflow's.
#
# check_linux_preset.sh BUILD_DIR SOURCE_DIR CMAKE CPACK PACKAGE...
#   PACKAGE: the package workflow's .deb and tarball, to compare with.
set -eu
build=$1 source=$2 cmake=$3 cpack=$4
shift 4

fail() { echo "FAIL: $*"; exit 1; }

. "$source/scripts/build_tree.sh"
remove_build_tree "$build" linux-preset
root="$build/linux-preset"
mkdir -p "$root/bin"

# Every program on the PATH, but those of the RPM, the Windows packages,
# the package tests and the Debian clean rooms.
lacking() {
  case "$1" in
    wine* | *-w64-mingw32-* | rpm* | wixl* | msi* | faketime | mmdebstrap | lintian | man | mandb | \
    dpkg-shlibdeps | dpkg-parsechangelog | dpkg-buildpackage | file | sbuild* | unshare | chroot) return 0 ;;
  esac
  return 1
}
old_ifs=$IFS
IFS=:
for dir in $PATH; do
  IFS=$old_ifs
  [ -d "$dir" ] || continue
  for program in "$dir"/*; do
    name=${program##*/}
    [ -f "$program" ] && [ -x "$program" ] || continue
    ! lacking "$name" || continue
    [ -e "$root/bin/$name" ] || ln -s "$program" "$root/bin/$name"
  done
done
IFS=$old_ifs
for name in wine x86_64-w64-mingw32-g++ rpmbuild rpm rpmlint wixl msibuild faketime mmdebstrap man dpkg-shlibdeps file; do
  ! PATH="$root/bin" command -v "$name" > /dev/null || fail "$name is still on the trimmed PATH"
done

status=0
(cd "$source" && PATH="$root/bin" "$cmake" --preset package-linux -B "$root/build" \
   -DCPACK_PACKAGE_DIRECTORY="$root/packages" -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF) \
  > "$root/configure.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || { cat "$root/configure.log"; fail "the configure step failed without the package tools"; }
PATH="$root/bin" "$cmake" --build "$root/build" -j 2 > "$root/build.log" 2>&1 ||
  { tail -30 "$root/build.log"; fail "the build failed without the package tools"; }
(cd "$root/build" && PATH="$root/bin" "$cpack") > "$root/cpack.log" 2>&1 ||
  { cat "$root/cpack.log"; fail "cpack failed without the package tools"; }
made=$(cd "$root/packages" && find . -maxdepth 1 -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
expected=$(for package in "$@"; do basename "$package"; done | LC_ALL=C sort | tr '\n' ' ')
[ "$made" = "$expected" ] || fail "made '$made', not '$expected'"
for package in "$@"; do
  cmp "$package" "$root/packages/$(basename "$package")" ||
    fail "$(basename "$package") is not the package workflow's"
done
echo "package-linux with the build tools alone: $made, the same as the package workflow's"
