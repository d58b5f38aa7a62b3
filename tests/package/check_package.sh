#!/bin/sh
# Checks a release package as a user gets it: unpacked into a fresh root in
# the build directory, it holds exactly the expected files, its program
# converts the sample file to the expected bytes and report, and its manual
# page renders without a warning. An RPM is installed by rpm into a root of
# its own (as root, or as root of a user namespace), verified, and removed.
# A Linux package's dependencies are declared: with DORVANEL_PROGRAM_LINKAGE
# static, its program needs no shared library, no loader and no versioned
# C library symbol, the package depends on nothing, and the program
# converts in an empty root (itself and its input, nothing else); with
# dynamic, the .deb depends on the C library.
#
# check_package.sh KIND PACKAGE BUILD_DIR SOURCE_DIR CMAKE [RUNNER]
#   KIND is DEB, RPM, TGZ or ZIP; RUNNER starts the program (Wine for the zip).
#   Status 77: skipped (an RPM, or the empty root, with neither root nor a
#   user namespace).
set -eu
kind=$1 package=$2 build=$3 source=$4 cmake=$5 runner=${6:-}
linkage=${DORVANEL_PROGRAM_LINKAGE:-}

fail() { echo "FAIL: $*"; exit 1; }

. "$(dirname "$0")/../../scripts/build_tree.sh"

case "$kind" in DEB|RPM|TGZ|ZIP) ;; *) fail "unknown package kind '$kind'" ;; esac
case "$kind:$linkage" in ZIP:|DEB:static|DEB:dynamic|RPM:static|RPM:dynamic|TGZ:static|TGZ:dynamic) ;;
  *) fail "DORVANEL_PROGRAM_LINKAGE is '$linkage': static or dynamic for a Linux package, empty for the zip" ;; esac
[ -f "$package" ] || fail "no package $package (run cpack first)"
# The scratch root is the build directory's own, and nothing else is removed.
remove_build_tree "$build" package-tests "$kind"
root="$build/package-tests/$kind"
mkdir -p "$root/tree" "$root/run"

# Every entry of a Linux package belongs to root, with the modes a system
# directory wants: a user who unpacks it as root gets no stray owner.
check_listing() {
  echo "$1" | awk '
    $2 != "root/root" { bad = 1; print "not owned by root: " $0 }
    $1 ~ /^d/ && $1 != "drwxr-xr-x" { bad = 1; print "directory mode: " $0 }
    $1 ~ /^-/ && $NF ~ /\/bin\/dorvanel$/ && $1 != "-rwxr-xr-x" { bad = 1; print "program mode: " $0 }
    $1 ~ /^-/ && $NF !~ /\/bin\/dorvanel$/ && $1 != "-rw-r--r--" { bad = 1; print "file mode: " $0 }
    END { exit bad }' || fail "owners or modes in $package"
}

name=$(basename "$package")
case "$kind" in
  DEB)
    dpkg-deb -x "$package" "$root/tree"
    check_listing "$(dpkg-deb -c "$package")"
    prefix=usr
    files="usr/bin/dorvanel usr/share/doc/dorvanel/changelog.gz usr/share/doc/dorvanel/copyright usr/share/man/man1/dorvanel.1.gz"
    ;;
  RPM)
    # rpm changes owners as it installs: root, or root of a namespace of its own.
    as_root=
    if [ "$(id -u)" -ne 0 ]; then
      if ! unshare -r true 2>/dev/null; then
        echo "SKIP: installing an RPM needs root or a user namespace (unshare -r)"
        exit 77
      fi
      as_root="unshare -r"
    fi
    # Its own database in the root, never the user's (Debian's rpm keeps one in ~/.rpmdb).
    rpm_in_root() { $as_root rpm --root "$root/tree" --dbpath /var/lib/rpm "$@"; }
    rpm_in_root --initdb
    # The scratch root has no C library: the static program's package needs
    # none and installs with its requirements checked; a dynamic one's
    # requirements are not there (--nodeps).
    nodeps=--nodeps
    [ "$linkage" != static ] || nodeps=
    rpm_in_root -i $nodeps "$package" 2> "$root/rpm-install.log" || fail "rpm -i: $(cat "$root/rpm-install.log")"
    check_listing "$(rpm_in_root -qp --qf '[%{FILEMODES:perms} %{FILEUSERNAME}/%{FILEGROUPNAME} %{FILENAMES}\n]' "$package")"
    prefix=usr
    files="usr/bin/dorvanel usr/share/doc/dorvanel/changelog.gz usr/share/doc/dorvanel/copyright usr/share/man/man1/dorvanel.1.gz"
    ;;
  TGZ)
    (cd "$root/tree" && "$cmake" -E tar xf "$package")
    check_listing "$(tar -tvzf "$package")"
    prefix=${name%.tar.gz}
    files="$prefix/bin/dorvanel $prefix/share/doc/dorvanel/changelog.gz $prefix/share/doc/dorvanel/copyright $prefix/share/man/man1/dorvanel.1.gz"
    ;;
  ZIP)
    (cd "$root/tree" && "$cmake" -E tar xf "$package")
    prefix=${name%.zip}
    files="$prefix/LICENSE.txt $prefix/README.txt $prefix/dorvanel.exe"
    ;;
  *) fail "unknown kind $kind" ;;
esac

# (An RPM's root also holds rpm's database.)
actual=$(cd "$root/tree" && find . -path ./var/lib/rpm -prune -o -type f -print | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
[ "$actual" = "$files " ] || fail "files: expected '$files ', got '$actual'"

# The texts are the project's own, byte for byte.
tree="$root/tree/$prefix"
same() { cmp "$1" "$2" || fail "$2 differs from $1"; }
if [ "$kind" = ZIP ]; then
  # ... with CR LF on every line, the empty ones too: no LF without its CR,
  # no other CR. Taking the CRs out again gives the source back.
  cr=$(printf '\r')
  crlf_text() {
    ! LC_ALL=C grep -q "$cr" "$1" || fail "$1 holds a CR already"
    LC_ALL=C tr -d '\r' < "$2" | cmp -s - "$1" || fail "$2 is not $1 with CRs added"
    bad=$(LC_ALL=C grep -n -v -x -e "[^$cr]*$cr" "$2" | head -3) || true
    [ -z "$bad" ] || fail "$2: lines without CR LF: $bad"
  }
  crlf_text "$source/cmake/packaging/windows/README.txt" "$tree/README.txt"
  crlf_text "$source/LICENSE" "$tree/LICENSE.txt"
  program="$tree/dorvanel.exe"
  # Standard output is a text stream on Windows: each line feed goes out as CR LF.
  nl=$(printf '\r\n_')
  nl=${nl%_}
else
  gzip -dc "$tree/share/man/man1/dorvanel.1.gz" > "$root/dorvanel.1"
  same "$build/dorvanel.1" "$root/dorvanel.1"  # the page with the project's version
  gzip -dc "$tree/share/doc/dorvanel/changelog.gz" > "$root/changelog"
  same "$source/cmake/packaging/changelog" "$root/changelog"
  same "$source/cmake/packaging/copyright" "$tree/share/doc/dorvanel/copyright"
  program="$tree/bin/dorvanel"
  nl='
'
fi

# The unpacked program converts the sample next to it.
cp "$source/examples/notes.txt" "$root/run/notes.txt"
status=0
(cd "$root/run" && ${runner:+"$runner"} "$program" notes.txt notes-crlf.txt > "$root/stdout") || status=$?
[ "$status" -eq 0 ] || fail "exit status $status"
printf '%sUnix-to-OS/2 File Conversion%s%sNo. of bytes read from notes.txt was: 78%sNo. of bytes written to notes-crlf.txt was: 80%s' \
  "$nl" "$nl" "$nl" "$nl" "$nl" > "$root/expected-stdout"
same "$root/expected-stdout" "$root/stdout"
same "$source/tests/package/notes-crlf.txt" "$root/run/notes-crlf.txt"
same "$source/examples/notes.txt" "$root/run/notes.txt"

# What the Linux program needs of the system, and what the package declares.
if [ "$kind" != ZIP ]; then
  if [ "$linkage" = static ]; then
    ! readelf -lW "$program" | grep -q 'INTERP' || fail "the program asks for a loader: $(readelf -lW "$program" | grep -A1 INTERP)"
    ! readelf -dW "$program" | grep -q '(NEEDED)' || fail "the program needs shared libraries: $(readelf -dW "$program" | grep '(NEEDED)')"
    ! readelf -VW "$program" | grep -q 'GLIBC_' || fail "the program asks for C library versions: $(readelf -VW "$program" | grep -o 'GLIBC_[0-9.]*' | sort -u | tr '\n' ' ')"
    echo "program: no loader, no shared library, no versioned C library symbol"
    case "$kind" in
      DEB)
        depends=$(dpkg-deb -f "$package" Depends Pre-Depends)
        [ -z "$depends" ] || fail "a static program's .deb depends on: $depends"
        echo "$name: depends on nothing, as a static program should"
        ;;
      RPM)
        # Only the features of rpm itself that the package's form uses: it
        # installs into a root without a C library.
        requires=$(rpm_in_root -qp --requires "$package")
        bad=$(printf '%s\n' "$requires" | grep -v '^rpmlib(' || true)
        [ -z "$bad" ] || fail "a static program's RPM requires more than rpmlib's features: $bad"
        echo "$name: requires only rpmlib's features ($(printf '%s' "$requires" | tr '\n' ' '))"
        ;;
    esac
  else
    readelf -dW "$program" | grep -q '(NEEDED).*\[libc\.so\.6\]' || fail "the program does not name libc.so.6"
    if [ "$kind" = DEB ]; then
      depends=$(dpkg-deb -f "$package" Depends)
      case "$depends" in libc6*|*" libc6"*) ;; *) fail "$name's Depends, '$depends', has no libc6" ;; esac
      echo "$name: Depends: $depends"
    fi
  fi
fi

# The installed page renders, with no warning from the formatter.
if [ "$kind" != ZIP ]; then
  page="$tree/share/man/man1/dorvanel.1.gz"
  LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat man --warnings -l "$page" > "$root/page.txt" 2> "$root/page-warnings.txt" ||
    fail "man -l $page failed: $(cat "$root/page-warnings.txt")"
  [ ! -s "$root/page-warnings.txt" ] || fail "man -l $page warned: $(cat "$root/page-warnings.txt")"
  grep -Eq "dorvanel +- +convert LF line ends to CR LF" "$root/page.txt" || fail "man -l $page: no NAME line"
  # It says what a new user would otherwise trip on.
  text=$(tr '\n' ' ' < "$root/dorvanel.1")
  for phrase in "There are no options" "is an ordinary file name" "overwritten without a question" \
                "dorvanel < answers.txt" "opens a:sub/b.txt" "running it twice changes a file again"; do
    case "$text" in *"$phrase"*) ;; *) fail "$page does not say '$phrase'" ;; esac
  done
fi

if [ "$kind" = TGZ ]; then
  # Unpacked over a tree that exists, as /usr/local does, it leaves the
  # directories it does not own as they were: it has an entry for its own
  # share/doc/dorvanel/ alone.
  dirs=$(tar -tzf "$package" | grep '/$' | tr '\n' ' ')
  [ "$dirs" = "$prefix/share/doc/dorvanel/ " ] || fail "directory entries: '$dirs'"
  # The README's commands, word for word, with the scratch prefix for
  # /usr/local and without sudo: installed, then removed.
  version=${name#dorvanel-}
  version=${version%%-*}
  readme_install="sudo tar -xzf build/package/dorvanel-$version-linux-x86_64.tar.gz --strip-components=1 -C /usr/local"
  readme_remove="(cd /usr/local && sudo rm bin/dorvanel share/man/man1/dorvanel.1.gz share/doc/dorvanel/copyright share/doc/dorvanel/changelog.gz && sudo rmdir share/doc/dorvanel)"
  for command in "$readme_install" "$readme_remove"; do
    grep -qF -- "$command" "$source/README.md" || fail "README.md does not say: $command"
  done
  local_tree="$root/usr-local"
  as_run() {
    printf '%s\n' "$1" | sed -e 's/sudo //g' -e "s|build/package/dorvanel-$version-linux-x86_64.tar.gz|$package|" \
      -e "s|/usr/local|$local_tree|"
  }
  # The system's directories, as a local administrator may have them:
  # group-writable and set-group-id, another group (where it can be
  # changed), an old date.
  system_dirs="bin share share/man share/man/man1 share/doc"
  for dir in $system_dirs; do
    mkdir -p "$local_tree/$dir"
  done
  (cd "$local_tree" && chmod 2775 $system_dirs && touch -d '2001-02-03 04:05:06' $system_dirs)
  if [ "$(id -u)" -eq 0 ]; then
    (cd "$local_tree" && chgrp 50 $system_dirs)
  else
    echo "not root: the directories keep the user's group (no other group tried)"
  fi
  attributes() { (cd "$local_tree" && stat -c '%A %u %g %n' $system_dirs); }
  before=$(attributes)
  untouched_dates() { (cd "$local_tree" && stat -c '%Y %n' share share/man); }
  dates_before=$(untouched_dates)
  sh -c "$(as_run "$readme_install")" || fail "the README's install command failed"
  for file in $files; do
    [ -f "$local_tree/${file#$prefix/}" ] || fail "not installed: ${file#$prefix/}"
  done
  [ "$(attributes)" = "$before" ] || fail "the install changed directories it does not own: $(attributes)"
  [ "$(untouched_dates)" = "$dates_before" ] || fail "the install changed the date of directories it does not own: $(untouched_dates)"
  [ "$(stat -c %A "$local_tree/share/doc/dorvanel")" = drwxr-xr-x ] || fail "share/doc/dorvanel: $(stat -c %A "$local_tree/share/doc/dorvanel")"
  sh -c "$(as_run "$readme_remove")" || fail "the README's removal command failed"
  left=$(cd "$local_tree" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')
  [ "$left" = "./bin ./share ./share/doc ./share/man ./share/man/man1 " ] || fail "left after the removal: $left"
  [ "$(attributes)" = "$before" ] || fail "the removal changed directories it does not own: $(attributes)"
  echo "$name: installed by the README's command, the system's directories kept; removed by its command"
fi

if [ "$kind" = RPM ]; then
  # What rpm knows of it: not relocatable, MIT, built on no machine's name.
  info=$(rpm_in_root -q --qf '%{LICENSE} %{BUILDHOST} %{PREFIXES}' dorvanel)
  [ "$info" = "MIT reproducible (none)" ] || fail "licence, build host, prefixes: '$info'"
  # Its changelog is the project's, entry for entry, in RPM's form.
  changelog=$(rpm_in_root -q --changelog dorvanel)
  items=$(printf '%s\n' "$changelog" | sed '/^\* /d; /^$/d')
  expected_items=$(sed -n 's/^  \* /- /p; s/^    /  /p' "$source/cmake/packaging/changelog")
  [ "$items" = "$expected_items" ] || fail "rpm's changelog: '$items', not '$expected_items'"
  top=$(printf '%s\n' "$changelog" | head -1)
  case "$top" in "* "*" <"*"> - $(rpm_in_root -q --qf '%{VERSION}-%{RELEASE}' dorvanel)") ;;
    *) fail "rpm's changelog's top entry: '$top'" ;; esac
  # It owns its files and its doc directory, and none of the system's directories.
  owned=$(rpm_in_root -ql dorvanel | tr '\n' ' ')
  expected_owned="/usr/bin/dorvanel /usr/share/doc/dorvanel /usr/share/doc/dorvanel/changelog.gz /usr/share/doc/dorvanel/copyright /usr/share/man/man1/dorvanel.1.gz "
  [ "$owned" = "$expected_owned" ] || fail "owns '$owned', not '$expected_owned'"
  # Every installed file as the package has it (the converted sample lies elsewhere).
  verified=$(rpm_in_root -V --nodeps dorvanel 2>&1) || fail "rpm -V: $verified"
  [ -z "$verified" ] || fail "rpm -V: $verified"
  # Removed, it leaves none of its files and its own directory behind.
  rpm_in_root -e dorvanel 2> "$root/rpm-erase.log" || fail "rpm -e: $(cat "$root/rpm-erase.log")"
  left=$(cd "$root/tree" && find . -path ./var/lib/rpm -prune -o ! -type d -print -o -path ./usr/share/doc/dorvanel -print)
  [ -z "$left" ] || fail "left after rpm -e: $left"
fi
# The static program needs nothing of the system it runs on: in a root
# that holds it and its input alone, it converts the sample all the same.
if [ "$linkage" = static ] && [ "$kind" = TGZ ]; then
  empty="$root/empty-root"
  mkdir "$empty"
  cp "$program" "$empty/dorvanel"
  cp "$source/examples/notes.txt" "$empty/notes.txt"
  as_root=
  if [ "$(id -u)" -ne 0 ]; then
    if ! unshare -r true 2>/dev/null; then
      echo "SKIP: the empty root needs root or a user namespace (unshare -r) for chroot"
      exit 77
    fi
    as_root="unshare -r"
  fi
  status=0
  $as_root chroot "$empty" /dorvanel notes.txt notes-crlf.txt > "$root/empty-root-stdout" 2>&1 || status=$?
  [ "$status" -eq 0 ] || fail "in an empty root: exit status $status: $(cat "$root/empty-root-stdout")"
  same "$root/expected-stdout" "$root/empty-root-stdout"
  same "$source/tests/package/notes-crlf.txt" "$empty/notes-crlf.txt"
  found=$(cd "$empty" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')
  [ "$found" = "./dorvanel ./notes-crlf.txt ./notes.txt " ] || fail "the empty root holds: $found"
  echo "program: converts in an empty root"
fi
echo "$name: ok"
