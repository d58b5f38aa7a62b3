# A script's scratch directory and its removal; sourced by the benchmark
# and fuzz scripts (bash).
#
#   make_scratch PARENT NAME
#
# makes a new directory PARENT/NAME.XXXXXX (PARENT resolved, without
# links), puts its path in `scratch`, and removes it when the script
# exits. The removal takes that directory and nothing else: a `scratch`
# that is empty, lies anywhere else or is a link is left alone.

make_scratch() {
  case "$2" in '' | */* | .*) echo "make_scratch: unusable name '$2'" >&2; return 1 ;; esac
  scratch_parent=$(cd "$1" && pwd -P) || return 1
  scratch_name=$2
  scratch=$(mktemp -d "$scratch_parent/$scratch_name.XXXXXX") || return 1
  trap remove_scratch EXIT
}

remove_scratch() {
  # mktemp's six letters or digits, never a slash or a dot.
  local x='[A-Za-z0-9]'
  case "${scratch:-}" in
    "$scratch_parent/$scratch_name".$x$x$x$x$x$x) ;;
    *) echo "not removing '${scratch:-}': not this script's scratch directory" >&2; return 0 ;;
  esac
  if [ -d "$scratch" ] && [ ! -L "$scratch" ]; then rm -rf -- "$scratch"; fi
}
