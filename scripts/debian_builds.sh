# Builds of a Debian source package in a clean room, and the comparisons
# made between builds; sourced (bash) by scripts/debian_package.sh,
# tests/package/check_debian_package.sh and the test of these comparisons.
#
#   clean_room_build OUT CHROOT_TARBALL DSC [SBUILD_OPTION...]
#     sbuild --chroot-mode=unshare builds DSC in a copy of the chroot
#     tarball, with nothing but its Build-Depends installed; the results
#     and the build log land in OUT. Temporary files go below $TMPDIR.
#   varied_clean_room_build OUT CHROOT_TARBALL DSC [SBUILD_OPTION...]
#     the same build with what a build must not depend on changed (see
#     below), and without the tests (DEB_BUILD_OPTIONS=nocheck).
#   same_debs FIRST_DIR SECOND_DIR
#     every .deb of either directory is in the other with the same bytes;
#     status 1, saying what differs inside the packages, otherwise.
#   compare_with_plain CLEAN_ROOM_DIR PLAIN_DIR
#     same_debs, but only when the two builds' Installed-Build-Depends (from
#     the .buildinfo of each) are the same; otherwise it lists the tools
#     that differ and returns 0: builds made with other compilers, C
#     libraries or dpkg need not give the same bytes.
#
#   enter_reachable_build_dir BUILD_DIR SCRIPT
#     sbuild and autopkgtest unpack their chroots below BUILD_DIR as the
#     clean room's root, the user's first subordinate id, which cannot pass
#     a directory that others may not enter (a checkout in a 0700 one). Run
#     by root where that id cannot reach BUILD_DIR, it runs SCRIPT BUILD_DIR
#     again in a mount namespace of its own in which BUILD_DIR is also seen
#     at /mnt (nothing changes outside it), with /mnt for BUILD_DIR. A plain
#     user cannot do that: the checkout must lie where others may enter.
#     Where the id reaches BUILD_DIR, or none can tell, it returns.
#
# Needs (Debian): sbuild, mmdebstrap, uidmap, dpkg-dev, diffutils, util-linux.

# subordinate_root_reaches DIR: the first subordinate ids can enter DIR;
# only root can try, and where there are none the scripts say so.
subordinate_root_reaches() {
  local user uid gid
  [ "$(id -u)" -eq 0 ] || return 0
  user=$(id -un)
  uid=$(awk -F: -v user="$user" '$1 == user || $1 == "0" { print $2; exit }' /etc/subuid 2>/dev/null)
  gid=$(awk -F: -v user="$user" '$1 == user || $1 == "0" { print $2; exit }' /etc/subgid 2>/dev/null)
  [ -n "$uid" ] && [ -n "$gid" ] || return 0
  setpriv --reuid="$uid" --regid="$gid" --clear-groups test -x "$1"
}

enter_reachable_build_dir() {
  local build=$1 script=$2
  subordinate_root_reaches "$build" && return 0
  if [ -n "${DORVANEL_BUILD_DIR_AT_MNT:-}" ] || [ "$(id -u)" -ne 0 ] || [ ! -d /mnt ]; then
    echo "the clean room's root, a subordinate id, cannot enter $build: put the checkout where others may enter" >&2
    exit 1
  fi
  echo "the clean room's root cannot enter $build: it is seen at /mnt too, in a mount namespace of this run's own"
  exec unshare --mount --propagation private -- sh -c \
    'mount --bind -- "$1" /mnt && shift && DORVANEL_BUILD_DIR_AT_MNT=1 exec "$@"' sh "$build" "$script" /mnt
}

# The user's sbuild configuration is never read: the one used is written
# beside the temporary files.
write_sbuildrc() {
  local rc
  rc=$(mktemp "$TMPDIR/sbuildrc.XXXXXX")
  { printf '$unshare_tmpdir_template = q{%s};\n' "$TMPDIR/tmp.sbuild.XXXXXXXXXX"
    printf '%s\n' "$@"
    printf '1;\n'
  } > "$rc"
  echo "$rc"
}

clean_room_build() {
  local out=$1 chroot_tarball=$2 dsc=$3 rc status=0
  shift 3
  rc=$(write_sbuildrc)
  (cd "$out" && SBUILD_CONFIG=$rc sbuild --chroot-mode=unshare --chroot="$chroot_tarball" \
     --no-run-lintian --no-run-piuparts --no-run-autopkgtest --build-dir="$out" "$@" "$dsc") || status=$?
  rm -f -- "$rc"
  return "$status"
}

# What differs from clean_room_build, each a thing that must not show in
# the packages:
# - the build path: a deeper one of another length than sbuild's
#   /build/PACKAGE-XXXXXX;
# - the date and time: 397 days and some hours ahead, by faketime;
# - the user: a plain user of the chroot, not root;
# - the locale and the time zone: fr_CH.UTF-8 (made in the chroot from
#   Debian's locales) and a zone 14 hours east of UTC, for C.UTF-8 and UTC;
# - the number of parallel jobs: one, where dpkg-buildpackage gives one a
#   core (two on a machine of one core);
# - the umask: 0002 (dpkg-buildpackage --sanitize-env, which sbuild uses,
#   sets 0022 again before debian/rules runs).
# The tests are left out: without them the packages must be the same too.
varied_clean_room_build() {
  local out=$1 chroot_tarball=$2 dsc=$3 rc status=0
  shift 3
  local wrapper=/usr/local/bin/varied-build jobs=1
  [ "$(nproc)" -gt 1 ] || jobs=2
  # Run by sbuild in the chroot as root once the Build-Depends are in;
  # sbuild expands % escapes, so the script has none.
  local make_wrapper="localedef -i fr_CH -f UTF-8 fr_CH.UTF-8 &&
    { echo '#!/bin/sh'
      echo 'umask 0002'
      echo 'export LC_ALL=fr_CH.UTF-8 LANG=fr_CH.UTF-8 LANGUAGE=fr_CH:fr TZ=XYZ-14'
      echo 'exec faketime -f +397d \"\$@\"'
    } > $wrapper && chmod 755 $wrapper"
  rc=$(write_sbuildrc "\$build_user = q{rebuilder};" "\$build_env_cmnd = q{$wrapper};")
  (cd "$out" && DEB_BUILD_OPTIONS=nocheck SBUILD_CONFIG=$rc sbuild --chroot-mode=unshare \
     --chroot="$chroot_tarball" --jobs=$jobs --build-path=/tmp/a/longer/build/path/for/the/second/build \
     --add-depends=faketime --add-depends=locales --starting-build-commands="$make_wrapper" \
     --no-run-lintian --no-run-piuparts --no-run-autopkgtest --build-dir="$out" "$@" "$dsc") || status=$?
  rm -f -- "$rc"
  return "$status"
}

# show_deb_differences FIRST SECOND: the fields, the member list (with
# modes, owners, sizes and times) and the files whose bytes differ.
show_deb_differences() {
  local first=$1 second=$2 tab=$'\t'
  { diff <(dpkg-deb -f "$first") <(dpkg-deb -f "$second") || true; } | sed -n 's/^[<>]/  control &/p'
  { diff <(dpkg-deb -c "$first") <(dpkg-deb -c "$second") || true; } | sed -n 's/^[<>]/  member &/p'
  LC_ALL=C join -t "$tab" <(deb_file_digests "$first") <(deb_file_digests "$second") |
    awk -F '\t' '$2 != $3 { print "  bytes differ: " $1 }'
}

# deb_file_digests DEB: NAME, a tab and the SHA-256 of its bytes, for each
# regular file of DEB, sorted by name; read from the archive itself (GNU
# tar pipes each file to the command), so nothing is unpacked to remove.
deb_file_digests() {
  dpkg-deb --fsys-tarfile "$1" |
    tar -x --to-command='printf "%s\t%s\n" "$TAR_FILENAME" "$(sha256sum | cut -d " " -f 1)"' |
    LC_ALL=C sort -t $'\t' -k 1,1
}

same_debs() {
  local first=$1 second=$2 status=0 name debs
  debs=$( { (cd "$first" && ls -- *.deb); (cd "$second" && ls -- *.deb); } 2>/dev/null | LC_ALL=C sort -u || true)
  [ -n "$debs" ] || { echo "no .deb in $first or $second"; return 1; }
  for name in $debs; do
    if [ ! -f "$first/$name" ] || [ ! -f "$second/$name" ]; then
      echo "$name: made by one build only ($first, $second)"
      status=1
    elif cmp -s "$first/$name" "$second/$name"; then
      echo "$name: the same byte for byte"
    else
      echo "$name: differs"
      show_deb_differences "$first/$name" "$second/$name"
      status=1
    fi
  done
  return "$status"
}

# installed_build_depends DIR: the one .buildinfo's Installed-Build-Depends,
# "PACKAGE VERSION" a line, sorted.
installed_build_depends() {
  set -- "$1"/*.buildinfo
  [ $# -eq 1 ] && [ -f "$1" ] || { echo "not one .buildinfo in $(dirname "$1"): $*" >&2; return 1; }
  sed -n '/^Installed-Build-Depends:/,/^[^ ]/{ s/^ \([^ ]*\) (= \([^)]*\)),\{0,1\}$/\1 \2/p; }' "$1" |
    LC_ALL=C sort
}

# differing_tools FIRST_DIR SECOND_DIR [PACKAGE...]: "PACKAGE: FIRST_VERSION,
# SECOND_VERSION" (none where one build had none) for each package the two
# builds had installed in other versions, leaving out the PACKAGEs named;
# status 2 when a directory has no Installed-Build-Depends.
differing_tools() {
  local first=$1 second=$2 first_tools second_tools
  shift 2
  first_tools=$(installed_build_depends "$first") && [ -n "$first_tools" ] ||
    { echo "no Installed-Build-Depends in $first"; return 2; }
  second_tools=$(installed_build_depends "$second") && [ -n "$second_tools" ] ||
    { echo "no Installed-Build-Depends in $second"; return 2; }
  LC_ALL=C join -a 1 -a 2 -e none -o 0,1.2,2.2 <(echo "$first_tools") <(echo "$second_tools") |
    awk -v ignored=" $* " '$2 != $3 && index(ignored, " " $1 " ") == 0 { print "  " $1 ": " $2 ", " $3 }'
}

compare_with_plain() {
  local clean=$1 plain=$2 differing
  differing=$(differing_tools "$clean" "$plain") || { echo "$differing"; return 1; }
  if [ -z "$differing" ]; then
    echo "the same $(installed_build_depends "$clean" | wc -l) packages installed for both builds: the .deb files are compared"
    same_debs "$clean" "$plain"
    return
  fi
  echo "the tools differ, so the .deb files are not compared (package: clean room, plain build):"
  echo "$differing"
  return 0
}
