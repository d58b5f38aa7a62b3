#!/usr/bin/env bash
# Checks what scripts/debian_package.sh made in BUILD_DIR:
# 1. the release tarball, made again elsewhere, is the same byte for byte,
#    and it is the orig tarball of the source package;
# 2. the build is reproducible: the source package built again in the same
#    bookworm clean room (the same chroot tarball, the same packages from
#    the mirror), with another build path, date and time, user, locale,
#    time zone, umask and number of jobs, and without the tests, gives the
#    same .deb files byte for byte (scripts/debian_builds.sh says how);
# 3. the source package builds with a plain dpkg-buildpackage outside the
#    clean room, as an unprivileged user (root runs it as nobody) with
#    fakeroot; its tests pass, and those that need root, FUSE or a mount
#    skip, saying why. Its .deb files are compared with the clean room's
#    only when both builds had the same packages installed (their
#    .buildinfo's Installed-Build-Depends): this machine's packages may be
#    older or newer than the mirror's, and other tools may give other
#    bytes; when they differ, the check lists them and goes on;
# 4. the comparisons of 2 and 3 themselves, tried where the answer is known
#    (tests/package/check_debian_comparisons.sh);
# 5. lintian --pedantic -I -E on the clean room's .changes shows no tag
#    that is not overridden, and every override has its reason;
# 6. the program of each clean room's .deb uses the system's shared C++
#    runtime, as Debian's policy asks: it names libstdc++.so.6, and the
#    package depends on libstdc++6;
# 7. autopkgtest, in a testbed that autopkgtest-virt-unshare makes from each
#    clean room's chroot tarball (bookworm, trixie), passes its tests, and
#    skips only the one that needs a machine of its own.
#
#   tests/package/check_debian_package.sh [BUILD_DIR]     (default: build/debian)
#
# Everything it makes is inside BUILD_DIR: logs and the second build beside
# the results, the rest in a scratch directory removed at the end.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd -P)
build=$(cd "${1:-$source_dir/build/debian}" && pwd -P)

fail() { echo "FAIL: $*"; exit 1; }
step() { echo "== $* ($(date -u +%H:%M:%S))"; }

. "$source_dir/scripts/debian_builds.sh"
enter_reachable_build_dir "$build" "$source_dir/tests/package/check_debian_package.sh"
export TMPDIR=$build/tmp
mkdir -p "$TMPDIR"
out=$build/clean-room
version=$(sed -n 's/^project(dorvanel VERSION \([0-9][0-9.]*\)[ )].*/\1/p' "$source_dir/CMakeLists.txt")
debian_version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -SVersion)
arch=$(dpkg --print-architecture)
dsc=$out/dorvanel_$debian_version.dsc
changes=$out/dorvanel_${debian_version}_$arch.changes
[ -f "$changes" ] || fail "no $changes: run scripts/debian_package.sh first"

. "$source_dir/scripts/scratch.sh"
make_scratch "$build" checks
distribution=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -SDistribution)

step "1. the release tarball"
tarball=$("$source_dir/scripts/release_tarball.sh" "$scratch")
[ "$(basename "$tarball")" = "dorvanel-$version.tar.gz" ] || fail "the tarball is named $tarball"
cmp "$tarball" "$build/dorvanel-$version.tar.gz" || fail "the release tarball differs when made again"
cmp "$tarball" "$out/dorvanel_$version.orig.tar.gz" || fail "the orig tarball is not the release tarball"
tops=$(tar -tzf "$tarball" | cut -d/ -f1 | sort -u)
[ "$tops" = "dorvanel-$version" ] || fail "the tarball's top directories: $tops"
echo "dorvanel-$version.tar.gz: the same when made again, the orig tarball, all below dorvanel-$version/"

step "2. built again in the same clean room, varied"
varied=$build/clean-room-varied
mkdir -p "$varied"
rm -f -- "$varied"/dorvanel[_-]*
varied_clean_room_build "$varied" "$build/bookworm-buildd.tar" "$dsc" --dist="$distribution" \
  > "$build/varied-build.log" 2>&1 ||
  { tail -n 40 "$varied"/dorvanel_*.build; fail "the varied build failed (log: $build/varied-build.log)"; }
# Both builds install the Build-Depends from the mirror as it is when they
# run: if it has moved since the first, that one is made again now, so
# that the two compared had the same packages. (What the varied build adds
# for itself, faketime and locales, the first one has not.)
reference=$out
moved=$(differing_tools "$out" "$varied" | grep -v ': none, ' || true)
if [ -n "$moved" ]; then
  echo "the mirror has moved since the clean room's build (package: then, now):"
  echo "$moved"
  reference=$build/clean-room-again
  mkdir -p "$reference"
  rm -f -- "$reference"/dorvanel[_-]*
  echo "building in the bookworm clean room again"
  clean_room_build "$reference" "$build/bookworm-buildd.tar" "$dsc" --dist="$distribution" \
    > "$build/clean-room-again.log" 2>&1 ||
    { tail -n 40 "$reference"/dorvanel_*.build; fail "the build again failed (log: $build/clean-room-again.log)"; }
  moved=$(differing_tools "$reference" "$varied" | grep -v ': none, ' || true)
  [ -z "$moved" ] || { echo "$moved"; fail "the mirror moved again while the clean room built twice: run the check again"; }
fi
same_debs "$reference" "$varied" ||
  fail "built twice in the same clean room, the .deb files differ ($reference, $varied)"

step "3. a plain dpkg-buildpackage as a plain user"
plain=$scratch/plain
mkdir "$plain"
cp -- "$dsc" "$out/dorvanel_$debian_version.debian.tar.xz" "$out/dorvanel_$version.orig.tar.gz" "$plain/"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chmod 755 "$scratch"
  chown -R nobody:nogroup "$plain"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  if ! "${as_user[@]}" test -w "$plain"; then
    # The checkout lies where nobody cannot reach it (below /root, say): the
    # build runs as nobody of a user namespace of its own instead, with no
    # privilege there either.
    chown -R root:root "$plain"
    as_user=(unshare --user --map-user=65534 --map-group=65534)
  fi
  echo "building as: ${as_user[*]}"
fi
"${as_user[@]}" env HOME="$plain" TMPDIR="$plain" sh -c \
  'cd "$1" && dpkg-source -x "$2" tree && cd tree && dpkg-buildpackage -rfakeroot -us -uc -b' \
  sh "$plain" "$(basename "$dsc")" > "$build/plain-build.log" 2>&1 ||
  { tail -n 40 "$build/plain-build.log"; fail "the plain build failed (log: $build/plain-build.log)"; }
grep -q "^100% tests passed" "$build/plain-build.log" || fail "the plain build ran no tests"
echo "skipped in the plain build, with their reasons:"
{ grep -A1 -E '^[0-9]+: .*_test\.cpp:[0-9]+: Skipped$' "$build/plain-build.log" || true; } |
  grep -v -e '^--$' | sed 's/^/  /'
compare_with_plain "$out" "$plain" || fail "the clean room's and the plain build's .deb files differ"

step "4. the comparisons themselves"
"$source_dir/tests/package/check_debian_comparisons.sh" "$scratch" "$build/bookworm-buildd.tar" ||
  fail "the comparisons between builds are not what they should be"

step "5. lintian"
lintian --pedantic -I -E --show-overrides "$changes" > "$build/lintian.txt" 2> "$build/lintian-errors.txt" ||
  { cat "$build/lintian.txt" "$build/lintian-errors.txt"; fail "lintian failed"; }
cat "$build/lintian.txt"
! grep -E '^[EWIPX]: ' "$build/lintian.txt" > /dev/null || fail "lintian: tags not overridden"
# An override's reason is the comment above it, shown as N: lines.
awk '/^O: / && previous !~ /^N: / { bad = 1; print "no reason: " $0 } { previous = $0 }
     END { exit bad }' "$build/lintian.txt" || fail "lintian: an override without its reason"

step "6. the shared C++ runtime"
for room in clean-room clean-room-trixie; do
  deb=$build/$room/dorvanel_${debian_version}_$arch.deb
  [ -f "$deb" ] || fail "no $deb: run scripts/debian_package.sh first"
  dpkg-deb -x "$deb" "$scratch/$room"
  needed=$(readelf -dW "$scratch/$room/usr/bin/dorvanel" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
  case " $needed" in *" libstdc++.so.6 "*) ;; *) fail "$room: the program needs '$needed', not libstdc++.so.6" ;; esac
  depends=$(dpkg-deb -f "$deb" Depends)
  case "$depends" in *libstdc++6*) ;; *) fail "$room: Depends '$depends' has no libstdc++6" ;; esac
  echo "$room: the program needs $needed; Depends: $depends"
done

# autopkgtest's status 2: a test was skipped. The summary says which, and why.
for release in bookworm trixie; do
  step "7. autopkgtest in a $release testbed from its clean room's tarball"
  room=$build/clean-room
  [ "$release" = bookworm ] || room=$build/clean-room-$release
  log=$build/autopkgtest-$release.log
  summary=$build/autopkgtest-summary-$release.txt
  status=0
  autopkgtest --setup-commands='apt-get update' --output-dir "$scratch/autopkgtest-$release" \
    "$room/dorvanel_${debian_version}_$arch.deb" "$room/dorvanel_$debian_version.dsc" \
    -- unshare --tarball "$build/$release-buildd.tar" > "$log" 2>&1 || status=$?
  [ -f "$scratch/autopkgtest-$release/summary" ] && cp -- "$scratch/autopkgtest-$release/summary" "$summary"
  [ "$status" -eq 0 ] || [ "$status" -eq 2 ] ||
    { tail -n 60 "$log"; fail "autopkgtest failed in $release (log: $log)"; }
  cat "$summary"
  # (autopkgtest lists a test skipped for its restrictions once for each
  # time it looked at it.)
  expected="blackbox-machine SKIP
blackbox-suite PASS
convert-sample PASS"
  [ "$(awk '{ print $1, $2 }' "$summary" | LC_ALL=C sort -u)" = "$expected" ] ||
    fail "autopkgtest in $release: not what a container gives (log: $log)"
  ! grep '^blackbox-machine *SKIP' "$summary" | grep -v -q 'requires testbed capability "isolation-machine"' ||
    fail "autopkgtest in $release skipped blackbox-machine for another reason"
  echo "skipped in the $release suite, with their reasons:"
  { grep -A1 -E '_test\.cpp:[0-9]+: Skipped$' "$log" || true; } | grep -v -e '^--$' -e 'Skipped$' | sed 's/^/  /'
done
step "done"
