# Removal of a tree inside a CMake build directory, for the scripts that
# make one afresh; sourced (POSIX sh).
#
#   remove_build_tree BUILD NAME...
#
# removes BUILD/NAME/NAME... and nothing else. It refuses, with the reason
# on standard error and the script ended with status 1: a BUILD that is not
# absolute, not plain (an empty, `.` or `..` part, a trailing slash) or not
# this project's build directory by that very path (its CMakeCache.txt
# records dorvanel's binary directory as BUILD: a copied cache, another
# project's build or a path beside it does not); no NAME, or a NAME that is
# empty, `.`, `..` or holds a slash; a symbolic link anywhere on the way
# below BUILD.
remove_build_tree() {
  removal_build=${1-}
  [ $# -eq 0 ] || shift
  case "$removal_build" in /?*) ;; *) refuse_removal "'$removal_build' is not absolute" ;; esac
  case "$removal_build" in
    *//* | */./* | */../* | */. | */.. | */) refuse_removal "'$removal_build' is not plain" ;;
  esac
  grep -qxF "dorvanel_BINARY_DIR:STATIC=$removal_build" "$removal_build/CMakeCache.txt" 2>/dev/null ||
    refuse_removal "'$removal_build' is not this project's build directory"
  [ $# -gt 0 ] || refuse_removal "no tree named in '$removal_build'"
  removal_tree=$removal_build
  for removal_name in "$@"; do
    case "$removal_name" in '' | . | .. | */*) refuse_removal "'$removal_name' is not a plain name" ;; esac
    removal_tree=$removal_tree/$removal_name
    [ ! -L "$removal_tree" ] || refuse_removal "'$removal_tree' is a symbolic link"
  done
  # At least one name below BUILD, never BUILD itself or anything above it.
  case "$removal_tree" in
    "$removal_build"/?*) rm -rf -- "$removal_tree" ;;
    *) refuse_removal "'$removal_tree' is not below '$removal_build'" ;;
  esac
}

refuse_removal() {
  echo "refusing to remove a tree: $1" >&2
  exit 1
}
