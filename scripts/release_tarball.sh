#!/usr/bin/env bash
# Makes the release source tarball, dorvanel-VERSION.tar.gz with the tree
# below dorvanel-VERSION/, from the committed tree of HEAD (what is not
# committed is not in it). VERSION is the one in project() in
# CMakeLists.txt. debian/ is left out: it is the Debian source package's
# own part, which starts from this tarball as its orig tarball.
#
#   scripts/release_tarball.sh [OUTPUT_DIR]      (default: build/release)
#
# The same commit gives the same bytes, wherever and whenever it is made:
# entries sorted by name, owned by 0/0, modes rw-r--r-- or rwxr-xr-x, every
# one dated the top entry of cmake/packaging/changelog (the release's date),
# and gzip without a name or a time.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd -P)
output_dir=${1:-$source_dir/build/release}

fail() { echo "release_tarball.sh: $*" >&2; exit 1; }

version=$(sed -n 's/^project(dorvanel VERSION \([0-9][0-9.]*\)[ )].*/\1/p' "$source_dir/CMakeLists.txt")
[ -n "$version" ] || fail "no version in project() in CMakeLists.txt"
# The release's date as the packages take it (cmake/changelog_epoch.cmake).
epoch=$(cmake -DCHANGELOG="$source_dir/cmake/packaging/changelog" -P "$source_dir/cmake/changelog_epoch.cmake") ||
  fail "no date in the changelog's top entry"
head -n 1 "$source_dir/cmake/packaging/changelog" | grep -q "^dorvanel ($version) " ||
  fail "cmake/packaging/changelog has no entry on top for version $version"
if [ -n "$(git -C "$source_dir" status --porcelain --untracked-files=no)" ]; then
  echo "release_tarball.sh: note: uncommitted changes are not in the tarball" >&2
fi

mkdir -p "$output_dir"
. "$source_dir/scripts/scratch.sh"
make_scratch "$output_dir" release-tree
name=dorvanel-$version
git -C "$source_dir" archive --format=tar --prefix="$name/" HEAD -- . ':(exclude)debian' |
  tar -x -C "$scratch"
tarball=$output_dir/$name.tar.gz
(cd "$scratch" && LC_ALL=C tar --create --format=gnu --sort=name --owner=0 --group=0 \
   --numeric-owner --mode=u=rwX,go=rX --mtime="@$epoch" "$name") | gzip -9n > "$tarball.part"
mv -f -- "$tarball.part" "$tarball"
echo "$tarball"
