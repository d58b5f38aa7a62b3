#!/bin/sh
# Checks the Windows installer under Wine, in the package tests' prefix (made
# afresh for every test run), as a Windows user meets it: msiexec installs it
# for the machine into Program Files\Dorvanel with the files the zip holds,
# puts that folder on the system PATH, so that cmd finds the program from any
# directory, and registers one uninstall entry; a newer version (made here
# from the same files) replaces it and leaves one entry; the older one over
# the newer is refused; msiexec /x takes the files, the entry and the PATH
# part away again.
#
# check_msi.sh MSI ZIP README BUILD_DIR SOURCE_DIR CMAKE MAKE_MSI WINE_RUN WINDRES
#   README is the zip's file that the installer holds as README.txt; MAKE_MSI
#   is the build's make-msi.sh; WINE_RUN runs a program in the prefix.
set -eu
msi=$1 zip=$2 readme=$3 build=$4 source=$5 cmake=$6 make_msi=$7 wine_run=$8 windres=$9

fail() { printf 'FAIL: %s\n' "$*"; exit 1; }

. "$(dirname "$0")/../../scripts/build_tree.sh"

[ -f "$msi" ] || fail "no $msi (run cpack first)"
[ -f "$zip" ] || fail "no $zip (run cpack first)"
# The scratch root is the build directory's own, and nothing else is removed.
remove_build_tree "$build" package-tests MSI
root="$build/package-tests/MSI"
mkdir -p "$root/zip" "$root/run"

wine() { sh "$wine_run" "$@"; }
# What Windows programs print ends its lines in CR LF.
windows_text() { tr -d '\r'; }

# The installer's own tables: the version, the program's file version (from
# its version resource), and the upgrade code, which must never change:
# every installed version is found by it.
property() { msiinfo export "$1" Property | windows_text | awk -F '\t' -v name="$2" '$1 == name { print $2 }'; }
version=$(property "$msi" ProductVersion)
case "$version" in [0-9]*.[0-9]*.[0-9]*) ;; *) fail "ProductVersion '$version'" ;; esac
upgrade_code=$(property "$msi" UpgradeCode)
[ "$upgrade_code" = "{1D6E3235-D81C-44AE-A875-C860C16106FB}" ] || fail "UpgradeCode $upgrade_code"
file_row=$(msiinfo export "$msi" File | windows_text | awk -F '\t' '$1 == "dorvanel.exe" { print $5, $6 }')
[ "$file_row" = "$version.0 1033" ] || fail "File table: dorvanel.exe has version and language '$file_row'"
# The PATH entry's flags: set on install, removed on uninstall ("-"), the
# system's ("*"), appended ("[~];"). Wine takes the part out on removal
# whatever the flags say, so Windows' reading of them is checked here.
environment_rows=$(msiinfo export "$msi" Environment | windows_text | sed 1,3d)
[ "$environment_rows" = "$(printf 'PATH\t=-*PATH\t[~];[INSTALLFOLDER]\tProgram')" ] ||
  fail "Environment table: '$environment_rows'"

# The files as the zip holds them, and the program's version resource.
(cd "$root/zip" && "$cmake" -E tar xf "$zip")
files="$root/zip/$(basename "$zip" .zip)"
resource=$("$windres" -i "$files/dorvanel.exe" -O rc)
for line in "FILEVERSION $(echo "$version" | sed 's/\./, /g'), 0" "PRODUCTVERSION $(echo "$version" | sed 's/\./, /g'), 0" \
            "VALUE \"FileVersion\", \"$version\"" "VALUE \"ProductVersion\", \"$version\"" \
            "VALUE \"ProductName\", \"Dorvanel\"" "VALUE \"LegalCopyright\", \"Copyright 2026 The Dorvanel authors. MIT licence.\""; do
  printf '%s\n' "$resource" | grep -qF "$line" || fail "dorvanel.exe's version resource has no '$line': $resource"
done

# A newer version of the same files: the patch number one higher. Made
# twice at one EPOCH, a second apart and from copies of other times, it is
# the same bytes.
newer=$(echo "$version" | awk -F . '{ print $1 "." $2 "." $3 + 1 }')
epoch=1800000000
sh "$make_msi" "$files" "$newer" "$epoch" "$root/newer.msi"
cp -R "$files" "$root/touched"
touch "$root/touched"/*
sleep 1
sh "$make_msi" "$root/touched" "$newer" "$epoch" "$root/newer-again.msi"
cmp "$root/newer.msi" "$root/newer-again.msi" || fail "the installer made twice of the same files differs"

install_dir=$(wine winepath -u 'C:\Program Files\Dorvanel' | windows_text)
install_dir=${install_dir%/}
folder='C:\Program Files\Dorvanel\'
environment='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
system_path() { wine reg query "$environment" /v PATH | windows_text | sed -n 's/^ *PATH  *REG_[A-Z_]*  *//p'; }
path_parts() { system_path | tr ';' '\n' | grep -v '^$' || true; }
# The uninstall entries named Dorvanel, one line each: version, publisher.
entries() {
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s | windows_text | awk '
    function flush() { if (name == "Dorvanel") print version " | " publisher; name = version = publisher = "" }
    /^HKEY_/ { flush() }
    $1 == "DisplayName" && $2 == "REG_SZ" { name = $0; sub(/^ *DisplayName +REG_SZ +/, "", name) }
    $1 == "DisplayVersion" && $2 == "REG_SZ" { version = $0; sub(/^ *DisplayVersion +REG_SZ +/, "", version) }
    $1 == "Publisher" && $2 == "REG_SZ" { publisher = $0; sub(/^ *Publisher +REG_SZ +/, "", publisher) }
    END { flush() }'
}
# Products registered for the whole machine (a per-user install registers
# under HKCU): how many are Dorvanel.
machine_products() {
  wine reg query 'HKLM\Software\Classes\Installer\Products' /s 2>/dev/null | windows_text |
    grep -c '^ *ProductName  *REG_SZ  *Dorvanel$' || true
}
msiexec() {
  action=$1 package=$2
  status=0
  wine msiexec "$action" "$(wine winepath -w "$package" | windows_text)" /qn || status=$?
  return $status
}
# Installed for the machine: exactly the zip's files, the folder once on
# PATH, one entry.
installed_as() {
  [ -d "$install_dir" ] || fail "$1: no $install_dir"
  [ "$(machine_products)" = 1 ] || fail "$1: $(machine_products) products Dorvanel installed for the machine"
  got=$(cd "$install_dir" && LC_ALL=C ls -A | tr '\n' ' ')
  [ "$got" = "LICENSE.txt README.txt dorvanel.exe " ] || fail "$1: $install_dir holds '$got'"
  cmp "$files/dorvanel.exe" "$install_dir/dorvanel.exe" || fail "$1: dorvanel.exe is not the zip's"
  cmp "$files/$readme" "$install_dir/README.txt" || fail "$1: README.txt is not the zip's $readme"
  cmp "$files/LICENSE.txt" "$install_dir/LICENSE.txt" || fail "$1: LICENSE.txt is not the zip's"
  # Texts for Windows: CR LF on every line, the empty ones too.
  for text in README.txt LICENSE.txt; do
    ! LC_ALL=C grep -q -v "$(printf '\r')\$" "$install_dir/$text" || fail "$1: $text has an LF without its CR"
  done
  times=$(path_parts | grep -cxF "$folder" || true)
  [ "$times" = 1 ] || fail "$1: '$folder' is $times times on the system PATH: $(system_path)"
  got=$(entries)
  [ "$got" = "$2 | The Dorvanel authors" ] || fail "$1: uninstall entries '$got'"
}

path_before=$(path_parts)
[ -z "$(entries)" ] || fail "an uninstall entry before the install: $(entries)"
cp "$source/examples/notes.txt" "$root/run/notes.txt"
if (cd "$root/run" && wine cmd /c dorvanel notes.txt notes-crlf.txt > /dev/null 2>&1); then
  fail "cmd found dorvanel before the install"
fi

msiexec /i "$msi" || fail "msiexec /i $(basename "$msi"): status $?"
installed_as "install" "$version"

# Found through PATH from another directory, the program converts the sample.
status=0
(cd "$root/run" && wine cmd /c dorvanel notes.txt notes-crlf.txt > "$root/stdout") || status=$?
[ "$status" -eq 0 ] || fail "cmd /c dorvanel: exit status $status"
printf '\r\nUnix-to-OS/2 File Conversion\r\n\r\nNo. of bytes read from notes.txt was: 78\r\nNo. of bytes written to notes-crlf.txt was: 80\r\n' \
  > "$root/expected-stdout"
cmp "$root/expected-stdout" "$root/stdout" || fail "cmd /c dorvanel printed '$(cat "$root/stdout")'"
cmp "$source/tests/package/notes-crlf.txt" "$root/run/notes-crlf.txt" || fail "notes-crlf.txt differs"

msiexec /i "$root/newer.msi" || fail "msiexec /i (version $newer over $version): status $?"
installed_as "upgrade to $newer" "$newer"

if msiexec /i "$msi"; then fail "msiexec /i installed version $version over $newer"; fi
installed_as "$version refused over $newer" "$newer"

msiexec /x "$root/newer.msi" || fail "msiexec /x: status $?"
[ ! -e "$install_dir" ] || fail "left after msiexec /x: $install_dir: $(ls -A "$install_dir")"
[ -z "$(entries)" ] || fail "an uninstall entry after msiexec /x: $(entries)"
[ "$(machine_products)" = 0 ] || fail "still registered after msiexec /x"
# The folder's part goes, the rest stays as it was (Wine leaves the
# separator behind: an empty part).
path_after=$(path_parts)
[ "$path_after" = "$path_before" ] || fail "system PATH after msiexec /x: $(system_path)"
echo "$(basename "$msi"): ok"
