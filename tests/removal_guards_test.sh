#!/usr/bin/env bash
# The scripts that remove a directory tree refuse every path but their own
# scratch: an empty one, one elsewhere, one reached through a link.
#
#   removal_guards_test.sh SOURCE_DIR TEST_DIR
#
# TEST_DIR is <build directory>/removal-guards, this test's own; it is made
# afresh, and everything the test makes is inside it.
set -eu
source_dir=$1 test_dir=$2
fail() { echo "FAIL: $*"; exit 1; }
case "$test_dir" in /?*/removal-guards) ;; *) fail "'$test_dir' is not <build>/removal-guards" ;; esac
. "$source_dir/scripts/build_tree.sh"
remove_build_tree "${test_dir%/removal-guards}" removal-guards
mkdir -p "$test_dir"
test_dir=$(cd "$test_dir" && pwd -P)

# Makes `dir/keep` and checks later that it is still there.
plant() { mkdir -p "$1/keep"; }
still_there() { [ -d "$1/keep" ] || fail "$2: '$1/keep' was removed"; }
# Makes DIR a build directory as CMake's cache records one.
fake_build() { mkdir -p "$1"; echo "dorvanel_BINARY_DIR:STATIC=$1" > "$1/CMakeCache.txt"; }
# WHAT REASON COMMAND...: the command must end with a status other than 0
# and say REASON, the guard's own refusal: a script that stopped earlier,
# for a reason of its own, never tried the guard.
stops_with() {
  what=$1 reason=$2
  shift 2
  if "$@" > "$test_dir/said" 2>&1; then fail "$what was accepted"; fi
  grep -qF -- "$reason" "$test_dir/said" || fail "$what: not refused with \"$reason\" but: $(cat "$test_dir/said")"
}
guard_refuses() { what=$1 reason=$2; shift 2; stops_with "$what" "refusing to remove a tree: $reason" "$@"; }

# --- scripts/scratch.sh: only the directory make_scratch made goes.
base=$test_dir/scratch
mkdir -p "$base"
plant "$base"
other_run=$base/dorvanel-guard.Other1  # named as another run's scratch would be
plant "$other_run"
(
  . "$source_dir/scripts/scratch.sh"
  # Before make_scratch: nothing is removed, whatever `scratch` holds.
  for foreign in "" "$other_run" "/.abcdef"; do
    scratch=$foreign
    remove_scratch 2>/dev/null
    still_there "$other_run" "scratch='$foreign' before make_scratch"
  done
  make_scratch "$base" dorvanel-guard
  made=$scratch
  echo "$made" > "$base/made"
  plant "$made"
  ln -s "$base" "$base/dorvanel-guard.LINKED"
  for foreign in "" "keep" "$base" "$base/keep" "$made/.." "$made/keep" "$made/" "$other_run" \
                 "$base/dorvanel-guard.ab/../keep" "$base/dorvanel-guard.LINKED"; do
    scratch=$foreign
    remove_scratch 2>/dev/null
    still_there "$base" "scratch='$foreign'"
    still_there "$made" "scratch='$foreign'"
  done
  [ -L "$base/dorvanel-guard.LINKED" ] || fail "the link was removed"
  still_there "$other_run" "another run's scratch"
  # What make_scratch recorded, changed too: still nothing but mktemp's own name.
  for foreign in "$base" "$base/keep" "$made/.." "$base/.abcdef" "$base/dorvanel-guard.ab/../keep"; do
    plant "$base/.abcdef"
    scratch=$foreign scratch_made=$foreign
    remove_scratch 2>/dev/null
    still_there "$base" "scratch_made='$foreign'"
    still_there "$base/.abcdef" "scratch_made='$foreign'"
    still_there "$made" "scratch_made='$foreign'"
  done
  # A directory of the user's with mktemp's shape of name, both records
  # changed to it, and a copy of the scratch directory, mark and all.
  plant "$base/thesis.draft1"
  cp -R "$made" "$base/dorvanel-guard.Copied"
  for foreign in "$base/thesis.draft1" "$base/dorvanel-guard.Copied"; do
    scratch=$foreign scratch_made=$foreign
    remove_scratch 2>/dev/null
    still_there "$foreign" "scratch and scratch_made='$foreign'"
  done
  # A directory outside the parent, with mktemp's shape of name and a mark
  # that names it, both records changed to it.
  plant "$base/elsewhere/dorvanel-guard.Elsewh"
  echo "$base/elsewhere/dorvanel-guard.Elsewh" > "$base/elsewhere/dorvanel-guard.Elsewh/$SCRATCH_MARK"
  scratch=$base/elsewhere/dorvanel-guard.Elsewh scratch_made=$scratch
  remove_scratch 2>/dev/null
  still_there "$base/elsewhere/dorvanel-guard.Elsewh" "scratch outside its parent"
  # No parent: nothing is made in the current directory.
  mkdir "$base/here"
  if (cd "$base/here" && make_scratch "" dorvanel-guard) 2>/dev/null; then fail "make_scratch took an empty parent"; fi
  [ -z "$(ls -A "$base/here")" ] || fail "make_scratch with an empty parent made something"
  # CDPATH is not followed: a relative parent is the one in the current
  # directory, even where CDPATH holds a directory of that name.
  mkdir -p "$base/here/parent" "$base/decoy/parent"
  (cd "$base/here" && CDPATH="$base/decoy" make_scratch parent dorvanel-guard &&
     echo "$scratch" > "$base/made-in-parent") || fail "make_scratch failed with CDPATH set"
  case "$(cat "$base/made-in-parent")" in
    "$base/here/parent/dorvanel-guard."*) ;;
    *) fail "make_scratch with CDPATH set made '$(cat "$base/made-in-parent")'" ;;
  esac
  [ -z "$(ls -A "$base/decoy/parent")" ] || fail "make_scratch followed CDPATH"
  scratch=$made scratch_made=$made  # the exit removes it now
)
made=$(cat "$base/made")
[ ! -e "$made" ] || fail "the scratch directory '$made' was left behind"
still_there "$base" "the exit"

# --- scripts/build_tree.sh: only a tree named plainly inside a build directory.
tree_build=$test_dir/tree-build
fake_build "$tree_build"
mkdir -p "$tree_build/sub"
plant "$tree_build/sub"
for names in "" "." ".." "sub/.." "../tree-build" "sub/" "/sub"; do
  if (remove_build_tree "$tree_build" $names) >/dev/null 2>&1; then
    fail "remove_build_tree accepted '$names' in '$tree_build'"
  fi
  still_there "$tree_build/sub" "remove_build_tree with '$names'"
done
[ -f "$tree_build/CMakeCache.txt" ] || fail "remove_build_tree removed the build directory's cache"
# A cache that records another directory (copied from there), or another
# project's; the record counts only as a whole line, so neither a cache
# copied from a directory whose name merely begins with this one's nor a
# line that merely ends with the record passes.
for foreign_cache in "dorvanel_BINARY_DIR:STATIC=$tree_build" "CMAKE_PROJECT_NAME:STATIC=other" \
                     "dorvanel_BINARY_DIR:STATIC=$test_dir/foreign-build-old" \
                     "//dorvanel_BINARY_DIR:STATIC=$test_dir/foreign-build"; do
  mkdir -p "$test_dir/foreign-build/sub"
  plant "$test_dir/foreign-build/sub"
  echo "$foreign_cache" > "$test_dir/foreign-build/CMakeCache.txt"
  if (remove_build_tree "$test_dir/foreign-build" sub) >/dev/null 2>&1; then
    fail "remove_build_tree accepted a build directory whose cache holds '$foreign_cache'"
  fi
  still_there "$test_dir/foreign-build/sub" "a cache holding '$foreign_cache'"
done

# --- tests/package/check_package.sh: only <build>/package-tests/<kind>.
build=$test_dir/build
fake_build "$build"
: > "$test_dir/package.deb"
# A linkage the script takes, so that it goes on to the removal.
package_check() {  # KIND BUILD
  DORVANEL_PROGRAM_LINKAGE=static sh "$source_dir/tests/package/check_package.sh" "$1" \
    "$test_dir/package.deb" "$2" "$source_dir" cmake
}
refused() {  # KIND BUILD REASON: the guard refuses, and every planted tree stays
  guard_refuses "check_package.sh with kind '$1', build '$2'" "$3" package_check "$1" "$2"
}
plant "$build/x"
# A kind that is no name of the script's own is refused before any path is made of it.
stops_with "check_package.sh with kind '../x'" "unknown package kind '../x'" package_check "../x" "$build"
stops_with "check_package.sh with kind ''" "unknown package kind ''" package_check "" "$build"
still_there "$build/x" "kind ../x"
mkdir -p "$test_dir/no-cache/package-tests/DEB"
plant "$test_dir/no-cache/package-tests/DEB"
refused DEB "$test_dir/no-cache" "'$test_dir/no-cache' is not this project's build directory"
still_there "$test_dir/no-cache/package-tests/DEB" "a build directory without CMakeCache.txt"
mkdir -p "$build/package-tests/DEB" "$build/sub"
plant "$build/package-tests/DEB"
refused DEB "$build/sub/.." "'$build/sub/..' is not plain"
refused DEB "${build#/}" "'${build#/}' is not absolute"
still_there "$build/package-tests/DEB" "a build path that is not plain"
linked_build=$test_dir/linked-build  # its package-tests is a link to elsewhere
fake_build "$linked_build"
mkdir -p "$test_dir/elsewhere/DEB"
plant "$test_dir/elsewhere/DEB"
ln -s "$test_dir/elsewhere" "$linked_build/package-tests"
refused DEB "$linked_build" "'$linked_build/package-tests' is a symbolic link"
still_there "$test_dir/elsewhere/DEB" "package-tests as a link"

# --- tests/package/check_reproducible.sh: only <build>/reproducibility.
reproducible_refused() {  # BUILD REASON: the guard refuses, and every planted tree stays
  guard_refuses "check_reproducible.sh with build '$1'" "$2" \
    sh "$source_dir/tests/package/check_reproducible.sh" "$source_dir" "$1" cmake cpack package.deb
}
mkdir -p "$test_dir/no-cache/reproducibility"
plant "$test_dir/no-cache/reproducibility"
reproducible_refused "$test_dir/no-cache" "'$test_dir/no-cache' is not this project's build directory"
reproducible_refused "" "'' is not absolute"
still_there "$test_dir/no-cache/reproducibility" "a build directory without CMakeCache.txt"
mkdir -p "$build/reproducibility"
plant "$build/reproducibility"
reproducible_refused "$build/sub/.." "'$build/sub/..' is not plain"
reproducible_refused "${build#/}" "'${build#/}' is not absolute"
reproducible_refused "$build/" "'$build/' is not plain"
still_there "$build/reproducibility" "a build path that is not plain"
ln -s "$test_dir/elsewhere" "$linked_build/reproducibility"
reproducible_refused "$linked_build" "'$linked_build/reproducibility' is a symbolic link"
still_there "$test_dir/elsewhere/DEB" "reproducibility as a link"

# --- tests/package/check_source_date_epoch.sh: only <build>/source-date-epoch.
epoch_refused() {  # BUILD REASON: the guard refuses, and every planted tree stays
  guard_refuses "check_source_date_epoch.sh with build '$1'" "$2" \
    sh "$source_dir/tests/package/check_source_date_epoch.sh" "$1" cpack changelog
}
mkdir -p "$test_dir/no-cache/source-date-epoch" "$build/source-date-epoch"
plant "$test_dir/no-cache/source-date-epoch"
plant "$build/source-date-epoch"
epoch_refused "$test_dir/no-cache" "'$test_dir/no-cache' is not this project's build directory"
epoch_refused "$build/sub/.." "'$build/sub/..' is not plain"
epoch_refused "$build/" "'$build/' is not plain"
still_there "$test_dir/no-cache/source-date-epoch" "a build directory without CMakeCache.txt"
still_there "$build/source-date-epoch" "a build path that is not plain"
ln -s "$test_dir/elsewhere" "$linked_build/source-date-epoch"
epoch_refused "$linked_build" "'$linked_build/source-date-epoch' is a symbolic link"
still_there "$test_dir/elsewhere/DEB" "source-date-epoch as a link"

# --- cmake/wine-make-prefix.sh.in: only <build>/wineprefix.
prefix_script() {  # BUILD PREFIX: the script as configured for them
  sed -e "s|@CMAKE_BINARY_DIR@|$1|" -e "s|@DORVANEL_WINEPREFIX@|$2|" \
    -e "s|@CMAKE_SOURCE_DIR@|$source_dir|" \
    "$source_dir/cmake/wine-make-prefix.sh.in" > "$test_dir/wine-make-prefix.sh"
}
prefix_refused() {  # BUILD PREFIX REASON: the guard refuses, and every planted tree stays
  prefix_script "$1" "$2"
  # Let through, it would start the fake build's wine-run.sh, which is not there.
  guard_refuses "wine-make-prefix with build '$1', prefix '$2'" "$3" sh "$test_dir/wine-make-prefix.sh"
}
plant "$build/other"
prefix_refused "$build" "$build/other" "'$build/other' is not '$build/wineprefix'"
prefix_refused "$build" "" "'' is not '$build/wineprefix'"
still_there "$build/other" "a prefix other than the build's own"
mkdir -p "$test_dir/no-cache/wineprefix"
plant "$test_dir/no-cache/wineprefix"
prefix_refused "$test_dir/no-cache" "$test_dir/no-cache/wineprefix" \
  "'$test_dir/no-cache' is not this project's build directory"
still_there "$test_dir/no-cache/wineprefix" "a build directory without CMakeCache.txt"
ln -s "$test_dir/elsewhere" "$build/wineprefix"
prefix_refused "$build" "$build/wineprefix" "'$build/wineprefix' is a symbolic link"
still_there "$test_dir/elsewhere/DEB" "the prefix as a link"
echo "every removal outside its own scratch was refused"
