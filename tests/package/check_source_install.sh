#!/bin/sh
# The README's install from a build tree and its removal, word for word, in
# a scratch prefix for /usr/local and without sudo: the removal leaves the
# prefix as it was, the package's own share/doc/dorvanel gone too.
#
# check_source_install.sh BUILD_DIR SOURCE_DIR CMAKE
set -eu
build=$1 source=$2 cmake=$3

fail() { echo "FAIL: $*"; exit 1; }

. "$source/scripts/build_tree.sh"
remove_build_tree "$build" source-install
prefix="$build/source-install/usr-local"

readme_install="sudo cmake --install build/tool --prefix /usr/local"
readme_remove="sudo xargs rm < build/tool/install_manifest.txt && sudo rmdir /usr/local/share/doc/dorvanel"
for command in "$readme_install" "$readme_remove"; do
  grep -qF -- "$command" "$source/README.md" || fail "README.md does not say: $command"
done
as_run() {
  printf '%s\n' "$1" | sed -e 's/sudo //g' -e "s|^cmake |\"$cmake\" |" -e "s|build/tool|$build|g" \
    -e "s|/usr/local|$prefix|g"
}

# The directories a prefix such as /usr/local has already.
for dir in bin share/man/man1 share/doc; do
  mkdir -p "$prefix/$dir"
done
listing() { (cd "$prefix" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' '); }
before=$(listing)
sh -c "$(as_run "$readme_install")" > "$build/source-install/install.log" ||
  fail "the README's install failed: $(cat "$build/source-install/install.log")"
[ -f "$prefix/share/doc/dorvanel/copyright" ] || fail "nothing installed in $prefix/share/doc/dorvanel: $(listing)"
sh -c "$(as_run "$readme_remove")" || fail "the README's removal failed"
[ "$(listing)" = "$before" ] || fail "left after the removal: $(listing), not $before"
echo "installed and removed by the README's commands; the prefix is as it was: $before"
