#!/usr/bin/env bash
# Builds the Debian source package and, from it, the binary package in a
# clean room:
#
#   scripts/debian_package.sh [BUILD_DIR]        (default: build/debian)
#
# 1. The release tarball (scripts/release_tarball.sh) is the orig tarball;
#    with debian/ of HEAD beside it, dpkg-source makes the source package.
# 2. A build chroot of each release it is built for, bookworm (Debian 12)
#    and trixie (Debian 13), made once by mmdebstrap --variant=buildd from
#    the mirror apt uses on this machine (bookworm from apt's sources
#    themselves; DORVANEL_DEBIAN_MIRROR, a URL, names another), is kept as BUILD_DIR/RELEASE-buildd.tar; delete it to
#    make it afresh.
# 3. sbuild --chroot-mode=unshare builds the source package in a copy of
#    each chroot, with nothing but its Build-Depends installed (from the
#    mirror as it is then), and runs the tests (DEB_BUILD_OPTIONS=nocheck
#    leaves them out): clean_room_build of scripts/debian_builds.sh.
#
# The results land in BUILD_DIR/clean-room/ (bookworm) and
# BUILD_DIR/clean-room-trixie/: dorvanel_VERSION-REVISION_ARCH.deb, the
# .changes (source and binary), the .dsc and the build log. Everything,
# temporary files too, stays inside BUILD_DIR.
#
# Needs (Debian): dpkg-dev, sbuild, mmdebstrap, uidmap, and subordinate ids
# for the user who runs it in /etc/subuid and /etc/subgid (for root:
# usermod --add-subuids 100000-165535 --add-subgids 100000-165535 root).
set -euo pipefail
umask 022  # the source package's files get the modes of the committed tree
source_dir=$(cd "$(dirname "$0")/.." && pwd -P)
build=${1:-$source_dir/build/debian}

fail() { echo "debian_package.sh: $*" >&2; exit 1; }

user=$(id -un)
for ids in /etc/subuid /etc/subgid; do
  grep -q "^$user:" "$ids" 2>/dev/null ||
    fail "no subordinate ids for $user in $ids (usermod --add-subuids/--add-subgids)"
done

# The upstream version is the one in project(); the Debian one adds a revision.
version=$(sed -n 's/^project(dorvanel VERSION \([0-9][0-9.]*\)[ )].*/\1/p' "$source_dir/CMakeLists.txt")
debian_version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -SVersion)
[ "${debian_version%-*}" = "$version" ] ||
  fail "debian/changelog is at $debian_version, project() at $version"

mkdir -p "$build"
build=$(cd "$build" && pwd -P)
. "$source_dir/scripts/debian_builds.sh"
enter_reachable_build_dir "$build" "$source_dir/scripts/debian_package.sh"
export TMPDIR=$build/tmp
mkdir -p "$TMPDIR"

# 1. The source package, from the committed tree.
tarball=$("$source_dir/scripts/release_tarball.sh" "$build")
source_package=$build/source
mkdir -p "$source_package"
rm -f -- "$source_package"/dorvanel_*
cp -- "$tarball" "$source_package/dorvanel_$version.orig.tar.gz"
. "$source_dir/scripts/scratch.sh"
make_scratch "$build" source-tree
tar -xzf "$tarball" -C "$scratch"
git -C "$source_dir" -c tar.umask=0022 archive --format=tar HEAD debian | tar -x -C "$scratch/dorvanel-$version"
(cd "$source_package" && dpkg-source -b "$scratch/dorvanel-$version")
dsc=$source_package/dorvanel_$debian_version.dsc

# 2. and 3. The clean rooms, and the build in each, for the distribution
# the changelog names (the chroot is given, so the name chooses nothing else).
. "$source_dir/scripts/debian_mirror.sh"
mirror=$(debian_mirror_uri) || fail "no Debian mirror in apt's sources: set DORVANEL_DEBIAN_MIRROR"
distribution=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -SDistribution)
for release in bookworm trixie; do
  chroot_tarball=$build/$release-buildd.tar
  if [ ! -f "$chroot_tarball" ]; then
    # Bookworm, this machine's release, from apt's own sources (its updates
    # too, so that the plain build on this machine may have the same tools,
    # and its .deb be compared); any other release from the same mirror.
    sources="deb $mirror $release main"
    if [ "$release" = bookworm ] && [ -z "${DORVANEL_DEBIAN_MIRROR:-}" ]; then
      for candidate in /etc/apt/sources.list.d/debian.sources /etc/apt/sources.list; do
        if [ -s "$candidate" ]; then sources=$candidate; break; fi
      done
    fi
    echo "making the $release build chroot from $sources"
    mmdebstrap --variant=buildd --format=tar "$release" "$chroot_tarball.part" "$sources"
    mv -f -- "$chroot_tarball.part" "$chroot_tarball"
  fi
  out=$build/clean-room
  [ "$release" = bookworm ] || out=$build/clean-room-$release
  mkdir -p "$out"
  rm -f -- "$out"/dorvanel[_-]*
  echo "building in the $release clean room"
  clean_room_build "$out" "$chroot_tarball" "$dsc" --dist="$distribution" --source
  ls -l "$out"/*.deb
done
