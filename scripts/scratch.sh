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
# when make_scratch has not made a directory or what it recorded is no
# longer a plain absolute path ending in mktemp's NAME.XXXXXX.

make_scratch() {
  case "$2" in '' | */* | .*) echo "make_scratch: unusable name '$2'" >&2; return 1 ;; esac
  local parent
  parent=$(cd "$1" && pwd -P) || return 1
  scratch=$(mktemp -d "${parent%/}/$2.XXXXXX") || return 1
  scratch_made=$scratch  # the one path the removal accepts
  trap remove_scratch EXIT
}

remove_scratch() {
  # Only the plain absolute path mktemp gave: NAME.XXXXXX, NAME no dot file.
  local made=${scratch_made:-}
  case "$made" in /?*) ;; *) made="" ;; esac
  case "$made" in *//* | */./* | */../*) made="" ;; esac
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
  if [ -d "$made" ] && [ ! -L "$made" ]; then rm -rf -- "$made"; fi
}
