#!/usr/bin/env bash
# The comparisons that check_debian_package.sh makes between builds
# (scripts/debian_builds.sh), tried where the answer is known:
# 1. a plain build whose tools differ from the clean room's (its .buildinfo
#    says another libc6 and dpkg) is not compared: the differing tools are
#    listed and the check passes, even though its .deb differs; with the
#    same tools, the same .deb passes and a differing one fails;
# 2. with CHROOT_TARBALL, a planted source package whose files record the
#    build path's length (sbuild's own path is random), the date, the user,
#    the locale, the time zone and the jobs
#    (its debian/rules needs nothing but build-essential) is built twice in
#    that clean room, the second time varied as the real check varies it:
#    the packages must differ, in each of those files.
#
#   tests/package/check_debian_comparisons.sh SCRATCH_DIR [CHROOT_TARBALL]
#
# Everything it makes is in a scratch directory below SCRATCH_DIR, removed
# at the end.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd -P)
mkdir -p "$1"
build=$(cd "$1" && pwd -P)
chroot_tarball=${2:-}
[ -z "$chroot_tarball" ] || chroot_tarball=$(realpath -- "$chroot_tarball")

fail() { echo "FAIL: $*"; exit 1; }

. "$source_dir/scripts/scratch.sh"
. "$source_dir/scripts/debian_builds.sh"
make_scratch "$build" debian-comparisons
root=$scratch
# The clean room's root, a subordinate id outside, unpacks its chroot below.
chmod 755 "$root"
mkdir "$root/tmp"
export TMPDIR=$root/tmp

# make_deb DIR TEXT: a package of one file holding TEXT, as DIR/tiny_1_all.deb,
# from a tree of its own in the scratch directory (removed with it).
make_deb() {
  local tree
  tree=$(mktemp -d "$root/tree.XXXXXX") && chmod 755 "$tree"
  mkdir -p "$tree/DEBIAN" "$tree/usr/share/tiny" "$1"
  printf 'Package: tiny\nVersion: 1\nArchitecture: all\nMaintainer: Nobody <nobody@example.org>\nDescription: tiny\n' > "$tree/DEBIAN/control"
  printf '%s\n' "$2" > "$tree/usr/share/tiny/text"
  dpkg-deb --root-owner-group -Zxz --build "$tree" "$1/tiny_1_all.deb" > /dev/null
}

# buildinfo DIR LIBC6 DPKG: the Installed-Build-Depends of a build.
buildinfo() {
  printf 'Format: 1.0\nSource: tiny\nInstalled-Build-Depends:\n base-files (= 12.4+deb12u15),\n dpkg (= %s),\n libc6 (= %s)\nEnvironment:\n LC_ALL="C.UTF-8"\n' \
    "$3" "$2" > "$1/tiny_1_amd64.buildinfo"
}

# expect STATUS LABEL COMMAND...: the command ends with STATUS; its output
# is in $root/output.
expect() {
  local want=$1 label=$2 status=0
  shift 2
  "$@" > "$root/output" 2>&1 || status=$?
  sed 's/^/    /' "$root/output"
  [ "$status" -eq "$want" ] || fail "$label: status $status, not $want"
  echo "  $label: status $status"
}

echo "1. the plain build compared only when its tools are the clean room's"
make_deb "$root/clean" one
buildinfo "$root/clean" 2.36-9+deb12u15 1.21.23
make_deb "$root/older" two
buildinfo "$root/older" 2.36-9+deb12u14 1.21.22
expect 0 "other tools, another .deb" compare_with_plain "$root/clean" "$root/older"
grep -qx '  libc6: 2.36-9+deb12u15, 2.36-9+deb12u14' "$root/output" || fail "libc6 is not listed"
grep -qx '  dpkg: 1.21.23, 1.21.22' "$root/output" || fail "dpkg is not listed"
! grep -q base-files "$root/output" || fail "base-files, the same in both, is listed"
grep -q 'not compared' "$root/output" || fail "it does not say the packages are not compared"
make_deb "$root/same-tools-other-deb" two
buildinfo "$root/same-tools-other-deb" 2.36-9+deb12u15 1.21.23
expect 1 "the same tools, another .deb" compare_with_plain "$root/clean" "$root/same-tools-other-deb"
grep -qx '  bytes differ: ./usr/share/tiny/text' "$root/output" || fail "the differing file is not named"
mkdir "$root/same"
cp -- "$root/clean/tiny_1_all.deb" "$root/same/"
buildinfo "$root/same" 2.36-9+deb12u15 1.21.23
expect 0 "the same tools, the same .deb" compare_with_plain "$root/clean" "$root/same"
grep -qx 'tiny_1_all.deb: the same byte for byte' "$root/output" || fail "the same .deb is not reported"
rm -f -- "$root/same/tiny_1_all.deb"
expect 1 "the same tools, no .deb" compare_with_plain "$root/clean" "$root/same"

[ -n "$chroot_tarball" ] || { echo "(no chroot tarball: the builds in the clean room are not tried)"; exit 0; }
echo "2. a build that depends on what the varied build changes is found out"
planted=$root/planted-1.0
mkdir -p "$planted/debian/source"
echo '3.0 (native)' > "$planted/debian/source/format"
printf 'Source: planted\nSection: misc\nPriority: optional\nMaintainer: Nobody <nobody@example.org>\nStandards-Version: 4.6.2\nRules-Requires-Root: no\n\nPackage: planted\nArchitecture: any\nDescription: records how it was built\n records how it was built\n' \
  > "$planted/debian/control"
printf 'planted (1.0) bookworm; urgency=medium\n\n  * Planted.\n\n -- Nobody <nobody@example.org>  Fri, 01 Jan 2027 00:00:00 +0000\n' \
  > "$planted/debian/changelog"
# Each file records one thing a build must not depend on.
{ printf '#!/usr/bin/make -f\n'
  printf 'd = debian/planted/usr/share/planted\n'
  printf 'build build-arch build-indep:\n'
  printf 'binary binary-arch binary-indep: build\n'
  printf '\tmkdir -p $(d) debian/planted/DEBIAN\n'
  printf '\tpwd | wc -c > $(d)/build-path\n'
  printf '\tdate -u +%%s | cut -c1-5 > $(d)/date\n'
  printf '\tid -un > $(d)/user\n'
  printf '\tlocale | grep LC_CTYPE > $(d)/locale\n'
  printf '\tdate +%%z > $(d)/time-zone\n'
  printf '\techo "$(DEB_BUILD_OPTIONS)" | tr " " "\\n" | grep parallel > $(d)/jobs\n'
  printf '\tdpkg-gencontrol -pplanted -Pdebian/planted\n'
  printf '\tdpkg-deb --root-owner-group --build debian/planted ..\n'
  printf 'clean:\n'
  printf '\trm -rf debian/planted debian/files\n'
} > "$planted/debian/rules"
chmod 755 "$planted/debian/rules"
mkdir -p "$root/source" "$root/first" "$root/varied"
(cd "$root/source" && dpkg-source -b "$planted" > /dev/null)
dsc=$root/source/planted_1.0.dsc
for build_kind in clean_room_build varied_clean_room_build; do
  out=$root/first
  [ "$build_kind" = clean_room_build ] || out=$root/varied
  "$build_kind" "$out" "$chroot_tarball" "$dsc" --dist=bookworm > "$out.log" 2>&1 ||
    { cat "$out.log"; tail -n 30 "$out"/planted_1.0_*.build; fail "$build_kind: the planted package did not build"; }
done
expect 1 "built twice in the clean room" same_debs "$root/first" "$root/varied"
for recorded in build-path date user locale time-zone jobs; do
  grep -qx "  bytes differ: ./usr/share/planted/$recorded" "$root/output" ||
    fail "the varied build did not change the $recorded"
done
echo "  the two builds differ in each thing the varied build changes"
