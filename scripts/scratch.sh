# A script's scratch directory and its removal; sourced by the benchmark
# and fuzz scripts (bash).
#
#   make_scratch PARENT NAME
#
# makes a new directory PARENT/NAME.XXXXXX (PARENT resolved, without
# links), puts its path in `scratch`, and removes it when the script
# exits. The removal takes that directory and nothing else: a `scratch`
# that is empty, has been changed to any other path (another run's scratch
# of the same name too) or is a link is left alone, and so is everything
# when make_scratch has not made a directory, what it recorded is no
# longer a plain absolute path ending in mktemp's NAME.XXXXXX directly in
# the PARENT it resolved, or the directory there does not hold the mark
# make_scratch left in it (a directory of the user's that merely has such a
# name).

# The file that marks a directory as made by make_scratch; it holds the path.
SCRATCH_MARK=.made-by-make_scratch

make_scratch() {
  case "$1" in '') echo "make_scratch: no parent directory" >&2; return 1 ;; esac
  case "$2" in '' | */* | .*) echo "make_scratch: unusable name '$2'" >&2; return 1 ;; esac
  local parent
  parent=$(CDPATH='' cd -- "$1" && pwd -P) || return 1
  scratch=$(mktemp -d "${parent%/}/$2.XXXXXX") || return 1
  printf '%s\n' "$scratch" > "$scratch/$SCRATCH_MARK" || { rmdir -- "$scratch"; return 1; }
  scratch_made=$scratch  # the one path the removal accepts
  scratch_parent=${parent%/}  # and the directory it must be directly in
  trap remove_scratch EXIT
}

remove_scratch() {
  # Only the plain absolute path mktemp gave: NAME.XXXXXX, NAME no dot file.
  local made=${scratch_made:-}
  case "$made" in /?*) ;; *) made="" ;; esac
  case "$made" in *//* | */./* | */../*) made="" ;; esac
  # Directly in the parent make_scratch resolved, one name below it.
  case "${made#"${scratch_parent-/nowhere}"/}" in "$made" | '' | */*) made="" ;; esac
  case "${made##*/}" in
    [!.]*.[[:alnum:]][[:alnum:]][[:alnum:]][[:alnum:]][[:alnum:]][[:alnum:]]) ;;
    *) made="" ;;
  esac
  if [ -z "$made" ]; then
    echo "not removing '${scratch:-}': no scratch directory was made" >&2
    return 0
  fi
  if [ "${scratch:-}" != "$made" ]; then
    echo "not removing '${scratch:-}': not this script's scratch directory" >&2
    return 0
  fi
  if [ ! -d "$made" ] || [ -L "$made" ]; then return 0; fi
  if [ "$(cat -- "$made/$SCRATCH_MARK" 2>/dev/null)" != "$made" ]; then
    echo "not removing '$made': make_scratch did not make it" >&2
    return 0
  fi
  # With no parent recorded, a pattern no plain path matches (it holds //).
  case "$made" in "${scratch_parent-/nowhere/}"/?*) rm -rf -- "$made" ;; esac
}
