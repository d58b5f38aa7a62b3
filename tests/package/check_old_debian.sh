#!/usr/bin/env bash
# The .deb on an older Debian than the one it was made on: in a fresh
# chroot of SUITE made by mmdebstrap (apt and what it needs, from this
# machine's mirror), apt-get installs the package file, and the installed
# program converts the sample with the exact report and bytes.
#
# check_old_debian.sh DEB BUILD_DIR SOURCE_DIR SUITE
#   Status 77: skipped (neither root nor subordinate ids for mmdebstrap's
#   user namespace).
set -euo pipefail
deb=$1 build=$2 source=$3 suite=$4

fail() { echo "FAIL: $*"; exit 1; }

. "$source/scripts/build_tree.sh"
. "$source/scripts/debian_mirror.sh"

[ -f "$deb" ] || fail "no package $deb (run cpack first)"
if [ "$(id -u)" -ne 0 ] && ! grep -q "^$(id -un):" /etc/subuid 2>/dev/null; then
  echo "SKIP: mmdebstrap needs root or subordinate ids for $(id -un) in /etc/subuid"
  exit 77
fi
mirror=$(debian_mirror_uri) || fail "no Debian mirror in apt's sources: set DORVANEL_DEBIAN_MIRROR"

remove_build_tree "$build" package-tests "$suite"
root="$build/package-tests/$suite"
mkdir -p "$root/in" "$root/out"
cp "$deb" "$root/in/dorvanel.deb"
cp "$source/examples/notes.txt" "$root/in/notes.txt"
export TMPDIR="$root"

# The hooks run in the chroot once apt is in it; the results come out to
# out/. Nothing but the package file is installed by hand.
if ! mmdebstrap --variant=apt --format=null \
    --customize-hook="copy-in '$root/in/dorvanel.deb' '$root/in/notes.txt' /tmp" \
    --customize-hook='chroot "$1" dpkg-query -W -f "libc6 \${Version}\n" libc6 > "$1/tmp/libc6"' \
    --customize-hook='DEBIAN_FRONTEND=noninteractive chroot "$1" apt-get install -y /tmp/dorvanel.deb > "$1/tmp/apt.log" 2>&1 || { cat "$1/tmp/apt.log"; exit 1; }' \
    --customize-hook='chroot "$1" sh -c "cd /tmp && status=0 && dorvanel notes.txt notes-crlf.txt > stdout 2>&1 || status=\$?; echo \$status > status; [ -e notes-crlf.txt ] || : > notes-crlf.txt"' \
    --customize-hook="copy-out /tmp/libc6 /tmp/apt.log /tmp/stdout /tmp/status /tmp/notes-crlf.txt /tmp/notes.txt '$root/out'" \
    "$suite" /dev/null "deb $mirror $suite main" > "$root/mmdebstrap.log" 2>&1; then
  tail -n 30 "$root/mmdebstrap.log"
  fail "installing or running the package in $suite failed (log: $root/mmdebstrap.log)"
fi
echo "$suite: $(cat "$root/out/libc6"); apt-get installed $(basename "$deb")"
[ "$(cat "$root/out/status")" = 0 ] || fail "exit status $(cat "$root/out/status"): $(cat "$root/out/stdout")"
printf '\nUnix-to-OS/2 File Conversion\n\nNo. of bytes read from notes.txt was: 78\nNo. of bytes written to notes-crlf.txt was: 80\n' > "$root/expected-stdout"
cmp "$root/expected-stdout" "$root/out/stdout" || fail "the report differs: $(cat "$root/out/stdout")"
cmp "$source/tests/package/notes-crlf.txt" "$root/out/notes-crlf.txt" || fail "the converted bytes differ"
cmp "$source/examples/notes.txt" "$root/out/notes.txt" || fail "the input changed"
echo "$suite: the installed program converts the sample exactly"
