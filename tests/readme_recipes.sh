#!/bin/sh
# Runs every recipe that README.md and the manual page give, each in a
# fresh directory of its own under the build directory with the built tool
# on the PATH, and checks what it leaves: the bytes of its files and its
# exit status.
#
# readme_recipes.sh KIND SOURCE_DIR BUILD_DIR TOOL [RUNNER]
#   KIND sh:  README.md's ```sh recipe=NAME blocks and the manual page's
#             EXAMPLES (each .EX block after a `.\" recipe NAME` line), by sh
#   KIND bat: README.md's ```bat recipe=NAME blocks, by cmd.exe through
#             RUNNER (the build's wine-run.sh); each also in the zip's README.txt
#
# A recipe NAME starts from the files that setup_NAME makes and must leave
# what check_NAME expects; where setup_failing_NAME exists, it runs again on
# a file it cannot convert and must fail loudly and change nothing
# (check_failing_NAME). A recipe without a case here is a failure too, and
# so is a case without its recipe: for sh in the manual page (the full
# reference, of which README.md gives a part), for bat in README.md. The sh run ends with a test of
# these rules themselves: see the end of the file.
set -eu
kind=$1 source=$2 build=$3 tool=$4 runner=${5:-}
this_script=$(cd "$(dirname "$0")" && pwd)/${0##*/}

fail() { printf 'FAIL: %s\n' "$*"; failures=$((failures + 1)); }
failures=0

. "$source/scripts/build_tree.sh"

case "$kind" in
  sh) cases="many-files tree-copy in-place tree-in-place keep-date from-pipe to-pipe
             to-pipe-through-a-file answers-file utf-16 check undo" ;;
  bat) cases="many-files in-place tree-in-place answers-file" ;;
  *) echo "unknown kind '$kind'"; exit 2 ;;
esac

# The test of this test (at the end) runs it again in trees of its own.
tree=${DORVANEL_RECIPES_TREE:-$kind}
remove_build_tree "$build" readme-recipes "$tree"
root=$build/readme-recipes/$tree
mkdir -p "$root/recipes" "$root/bin"
sample=$source/examples/notes.txt
sample_crlf=$source/tests/package/notes-crlf.txt

# --- The recipes, one file each: SOURCE-NAME (NAME may appear in both sources).

# README.md: the lines between ```KIND recipe=NAME and the closing ```.
awk -v kind="$kind" -v out="$root/recipes" '
  inside && /^```[ \t]*$/ { inside = 0; close(file); next }
  inside { print > file; next }
  $0 ~ "^```" kind "[ \t]+recipe=" {
    name = $0; sub("^```" kind "[ \t]+recipe=", "", name); sub("[ \t].*", "", name)
    file = out "/readme-" name; inside = 1
    if (seen[name]++) { print "README.md: recipe " name " given twice for " kind; bad = 1 }
    printf "" > file
  }
  END { exit bad }' "$source/README.md" || fail "README.md's recipes could not be read"

# The manual page: in EXAMPLES, each example block belongs to a recipe comment
# right before it, and is written back from roff to what a user types.
if [ "$kind" = sh ]; then
  awk -v out="$root/recipes" '
    /^\.SH / { examples = ($0 ~ /^\.SH +"?EXAMPLES"?[ \t]*$/); next }
    !examples { next }
    /^\.\\" recipe / { name = $3; next }
    /^\.EX/ {
      if (name == "") { print "man page: an example block without a recipe comment"; bad = 1 }
      file = out "/man-" name; inside = 1; printf "" > file; next
    }
    inside && /^\.EE/ { inside = 0; name = ""; close(file); next }
    inside {
      if ($0 ~ /^[.\047]/) { print "man page: a request inside recipe " name ": " $0; bad = 1 }
      rest = $0
      gsub(/\\e|\\\(aq|\\\(dq|\\-|\\&|\\\(ti|\\\(ha|\\\(ga/, "", rest)
      if (rest ~ /\\/) { print "man page: an escape this test cannot read in recipe " name ": " $0; bad = 1 }
      line = $0
      gsub(/\\e/, "\001", line); gsub(/\\\(aq/, "\047", line); gsub(/\\\(dq/, "\"", line)
      gsub(/\\-/, "-", line); gsub(/\\&/, "", line); gsub(/\\\(ti/, "~", line)
      gsub(/\\\(ha/, "^", line); gsub(/\\\(ga/, "`", line); gsub(/\001/, "\\", line)
      print line > file
    }
    END { exit bad }' "$source/man/dorvanel.1" || fail "the manual page's recipes could not be read"
fi

# Each recipe has its case, and each case its recipe in the manual page (sh) or README.md (bat).
for file in "$root"/recipes/*; do
  [ -e "$file" ] || { fail "no $kind recipe found at all"; break; }
  name=${file##*/}; name=${name#*-}
  case " $(echo $cases) " in *" $name "*) ;; *) fail "${file##*/}: no case for recipe '$name' in this test" ;; esac
done
for name in $cases; do
  if [ "$kind" = sh ]; then
    [ -f "$root/recipes/man-$name" ] || fail "the manual page has no sh recipe '$name', which this test has a case for"
  else
    [ -f "$root/recipes/readme-$name" ] || fail "README.md has no $kind recipe '$name', which this test has a case for"
  fi
done

# cmd.exe recipes are for Windows users: the zip's README.txt shows each line of each.
if [ "$kind" = bat ]; then
  windows_readme=$source/cmake/packaging/windows/README.txt
  for file in "$root"/recipes/readme-*; do
    while IFS= read -r line; do
      trimmed=$(printf '%s\n' "$line" | sed 's/^[ \t]*//')
      sed 's/^[ \t]*//' "$windows_readme" | grep -qxF -e "$trimmed" ||
        fail "${file##*/}: README.txt does not show the line '$trimmed'"
    done < "$file"
  done
fi

# --- What each recipe starts from and must leave (in the current directory).
# A case's setup_failing_NAME, where there is one, gives the recipe a file it
# cannot convert: then check_failing_NAME wants a failure status, the tool's
# message in what the recipe printed, and every file as it was.

# Checks that FILE holds exactly the bytes of the printf format BYTES.
expect_bytes() {
  if [ ! -f "$1" ]; then
    fail "$recipe: no file $1"
  elif ! printf "$2" | cmp -s - "$1"; then
    fail "$recipe: $1 holds $(od -An -c "$1" | tr -s ' \n' ' ') instead of $(printf "$2" | od -An -c | tr -s ' \n' ' ')"
  fi
}
expect_same() { cmp -s "$1" "$2" || fail "$recipe: $2 differs from $1"; }
expect_status() { [ "$status" -eq "$1" ] || fail "$recipe: exit status $status, expected $1"; }
expect_absent() { for f in "$@"; do [ ! -e "$f" ] || fail "$recipe: $f is left"; done; }
expect_only() {
  actual=$(find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
  expected=
  for f in "$@"; do expected="$expected$f "; done
  [ "$actual" = "$expected" ] || fail "$recipe: files '$actual', expected '$expected'"
}
# The permission bits of FILE (octal, as ls shows them).
mode_of() {
  ls -ld "$1" | awk '{
    m = 0; bits = substr($1, 2, 9)
    for (i = 1; i <= 9; i++) { m = m * 2 + (substr(bits, i, 1) != "-") }
    printf "%o\n", m }'
}
expect_mode() { [ "$(mode_of "$1")" = "$2" ] || fail "$recipe: $1 has mode $(mode_of "$1"), expected $2"; }
expect_link() {
  [ -L "$1" ] && [ "$(readlink "$1")" = "$2" ] || fail "$recipe: $1 is no longer a link to $2"
}
# A failed run: any status but 0, and the tool's message (TEXT, a part of
# one of its lines) where the user sees it.
expect_failure() {
  [ "$status" -ne 0 ] || fail "$recipe: exit status 0 although the tool failed"
  grep -qF -e "$1" ../stdout || fail "$recipe: the tool's message '$1' is not shown"
}
# The tool's message for a file it refuses, in this kind's spelling of PATH.
refused() {
  if [ "$kind" = bat ]; then echo "Unable to open file $1." | tr / '\\'; else echo "Unable to open file $1."; fi
}

# Two files into crlf/; failing, a third whose output is taken by a directory:
# the others are still converted, the inputs kept.
setup_many_files() { printf 'a\nb\n' > a.txt; printf 'one\n\n\ntwo' > b.txt; }
check_many_files() {
  expect_status 0
  expect_bytes crlf/a.txt 'a\r\nb\r\n'
  expect_bytes crlf/b.txt 'one\r\n\n\ntwo'
  expect_bytes a.txt 'a\nb\n'
  expect_only a.txt b.txt crlf/a.txt crlf/b.txt
  # The sh loop is quiet: it prints nothing but failures.
  [ "$kind" = bat ] || [ ! -s ../stdout ] || fail "$recipe: printed '$(cat ../stdout)' on success"
}
setup_failing_many_files() { setup_many_files; printf 'c\n' > c.txt; mkdir -p crlf/b.txt; }
check_failing_many_files() {
  expect_failure "$(refused crlf/b.txt)"
  expect_bytes crlf/a.txt 'a\r\nb\r\n'
  expect_bytes crlf/c.txt 'c\r\n'
  expect_bytes a.txt 'a\nb\n'
  expect_bytes b.txt 'one\n\n\ntwo'
  expect_only a.txt b.txt c.txt crlf/a.txt crlf/c.txt
}

# A tree (names with a blank among them) into docs-crlf/, its structure kept
# and nothing printed; failing, a file whose output a directory takes: the
# others are still converted, the sources kept.
setup_tree_copy() {
  mkdir -p docs/sub/deeper
  printf 'a\n' > docs/a.txt; printf 'b\n\nb\n' > 'docs/sub/b c.txt'; printf 'd\r\n' > docs/sub/deeper/d.txt
  printf 'md\n' > docs/other.md
}
check_tree_copy() {
  expect_status 0
  expect_bytes docs-crlf/a.txt 'a\r\n'
  expect_bytes 'docs-crlf/sub/b c.txt' 'b\r\n\nb\r\n'
  expect_bytes docs-crlf/sub/deeper/d.txt 'd\r\r\n'
  expect_bytes 'docs/sub/b c.txt' 'b\n\nb\n'
  expect_only docs-crlf/a.txt 'docs-crlf/sub/b c.txt' docs-crlf/sub/deeper/d.txt \
    docs/a.txt docs/other.md 'docs/sub/b c.txt' docs/sub/deeper/d.txt
  [ ! -s ../stdout ] || fail "$recipe: printed '$(cat ../stdout)' on success"
}
setup_failing_tree_copy() { setup_tree_copy; mkdir -p 'docs-crlf/sub/b c.txt'; }
check_failing_tree_copy() {
  expect_failure "$(refused 'docs-crlf/sub/b c.txt')"
  expect_bytes docs-crlf/a.txt 'a\r\n'
  expect_bytes docs-crlf/sub/deeper/d.txt 'd\r\r\n'
  expect_bytes 'docs/sub/b c.txt' 'b\n\nb\n'
}

# sh: through a symbolic link, to a file of mode 664 (not what a new file
# gets under the usual umask); a read-only file, which the tool refuses to
# write, cannot be converted. bat: a plain file; failing, the input is missing.
setup_in_place() {
  if [ "$kind" = bat ]; then cp "$sample" notes.txt; return; fi
  mkdir real && cp "$sample" real/notes.txt && chmod 664 real/notes.txt && ln -s real/notes.txt notes.txt
}
check_in_place() {
  expect_status 0
  if [ "$kind" = bat ]; then
    expect_same "$sample_crlf" notes.txt
    expect_only notes.txt
    return
  fi
  expect_link notes.txt real/notes.txt
  expect_same "$sample_crlf" real/notes.txt
  expect_mode real/notes.txt 664
  expect_only real/notes.txt
}
setup_failing_in_place() {
  if [ "$kind" = bat ]; then printf 'old\n' > notes.txt.tmp; return; fi
  cp "$sample" notes.txt && chmod 444 notes.txt
}
check_failing_in_place() {
  if [ "$kind" = bat ]; then
    expect_failure "$(refused notes.txt)"
    expect_bytes notes.txt.tmp 'old\n'
    expect_only notes.txt.tmp
    return
  fi
  expect_failure "$(refused notes.txt)"   # the temporary file's name begins so
  expect_same "$sample" notes.txt
  expect_mode notes.txt 444
  expect_only notes.txt
}

# A tree with a file of mode 664 and (sh) a link to one of its files, which
# must not be converted twice; failing: sh, a read-only file; bat, a file
# whose temporary name a directory holds.
setup_tree_in_place() {
  mkdir -p sub/deeper
  printf 'a\n' > a.txt; printf 'b\n\nb\n' > sub/b.txt; printf 'c\r\n' > sub/deeper/c.txt
  printf 'md\n' > other.md
  chmod 664 sub/b.txt
  [ "$kind" = bat ] || ln -s ../a.txt sub/link.txt
}
check_tree_in_place() {
  expect_status 0
  expect_bytes a.txt 'a\r\n'
  expect_bytes sub/b.txt 'b\r\n\nb\r\n'
  expect_bytes sub/deeper/c.txt 'c\r\r\n'
  expect_bytes other.md 'md\n'
  [ "$kind" = bat ] || { expect_mode sub/b.txt 664; expect_link sub/link.txt ../a.txt; }
  expect_only a.txt other.md sub/b.txt sub/deeper/c.txt
  # The sh recipe prints nothing but failures.
  [ "$kind" = bat ] || [ ! -s ../stdout ] || fail "$recipe: printed '$(cat ../stdout)' on success"
}
setup_failing_tree_in_place() {
  setup_tree_in_place
  if [ "$kind" = bat ]; then mkdir sub/b.txt.tmp; else chmod 444 sub/b.txt; fi
}
check_failing_tree_in_place() {
  if [ "$kind" = bat ]; then
    expect_failure 'sub\b.txt.tmp.'
  else
    expect_failure "$(refused ./sub/b.txt)"
    expect_mode sub/b.txt 444
  fi
  expect_bytes a.txt 'a\r\n'
  expect_bytes sub/b.txt 'b\n\nb\n'
  expect_bytes sub/deeper/c.txt 'c\r\r\n'
  expect_only a.txt other.md sub/b.txt sub/deeper/c.txt
}

setup_keep_date() {
  cp "$sample" notes.txt
  chmod 664 notes.txt
  touch -t 202001020304.05 notes.txt
  mkdir -p ../reference && touch -t 202001020304.05 ../reference/date
}
check_keep_date() {
  expect_status 0
  expect_same "$sample_crlf" notes.txt
  if [ notes.txt -nt ../reference/date ] || [ ../reference/date -nt notes.txt ]; then
    fail "$recipe: notes.txt lost its modification time"
  fi
  expect_mode notes.txt 664
  expect_only notes.txt
}
setup_failing_keep_date() { setup_failing_in_place; }
check_failing_keep_date() { check_failing_in_place; }

# Failing: the output is an old read-only file.
setup_from_pipe() { gzip -c "$sample" > notes.txt.gz; }
check_from_pipe() {
  expect_status 0
  expect_same "$sample_crlf" notes-crlf.txt
  expect_only notes-crlf.txt notes.txt.gz
}
setup_failing_from_pipe() { setup_from_pipe; printf 'old\n' > notes-crlf.txt; chmod 444 notes-crlf.txt; }
check_failing_from_pipe() {
  expect_failure "$(refused ./notes-crlf.txt)"
  expect_bytes notes-crlf.txt 'old\n'
  expect_only notes-crlf.txt notes.txt.gz
}

# Failing: the input is missing, and no archive may appear.
setup_to_pipe() { cp "$sample" notes.txt; }
check_to_pipe() {
  expect_status 0
  if gzip -dc notes-crlf.txt.gz > ../unpacked 2>/dev/null; then
    expect_same "$sample_crlf" ../unpacked
  else
    fail "$recipe: notes-crlf.txt.gz is no gzip file"
  fi
  expect_same "$sample" notes.txt
  expect_only notes-crlf.txt.gz notes.txt
  [ -z "$(ls -A "$TMPDIR")" ] || fail "$recipe: the temporary files are left"
}
setup_failing_to_pipe() { :; }
check_failing_to_pipe() {
  expect_failure "$(refused notes.txt)"
  expect_only
  [ -z "$(ls -A "$TMPDIR")" ] || fail "$recipe: the temporary files are left"
}

setup_to_pipe_through_a_file() { setup_to_pipe; }
check_to_pipe_through_a_file() { check_to_pipe; }
setup_failing_to_pipe_through_a_file() { :; }
check_failing_to_pipe_through_a_file() { check_failing_to_pipe; }

# Failing: the file the answers name is missing (asked again, then the end of input).
setup_answers_file() { cp "$sample" notes.txt; }
check_answers_file() {
  expect_status 0
  expect_same "$sample_crlf" notes-crlf.txt
  # cmd.exe's own prompts stand between the tool's lines there.
  [ "$kind" = bat ] || expect_bytes ../stdout '\nUnix-to-OS/2 File Conversion\n\nEnter path/name of input file: \nEnter path/name of output file: \nNo. of bytes read from notes.txt was: 78\nNo. of bytes written to notes-crlf.txt was: 80\n'
}
setup_failing_answers_file() { :; }
check_failing_answers_file() {
  expect_failure 'Unable to open file notes.txt. Please try again.'
  expect_only answers.txt
}

# UTF-16, little-endian with its byte order mark; failing, a read-only output.
setup_utf_16() { printf '\377\376D\000e\000a\000r\000\n\000\n\000y\000o\000u\000\n\000' > letter.txt; }
check_utf_16() {
  expect_status 0
  expect_bytes letter-crlf.txt 'Dear\r\n\nyou\r\n'
  expect_only letter-crlf.txt letter-utf8.txt letter.txt
}
setup_failing_utf_16() { setup_utf_16; printf 'old\n' > letter-crlf.txt; chmod 444 letter-crlf.txt; }
check_failing_utf_16() {
  expect_failure "$(refused letter-crlf.txt)"
  expect_bytes letter-crlf.txt 'old\n'
  expect_bytes letter-utf8.txt 'Dear\n\nyou\n'
}

# The tool's own outputs, whose last line has no line end, are not listed;
# a file with a bare LF before such a last line is. In sub/, files with NUL
# bytes, which grep reads as binary data unless told otherwise: the tool's
# outputs of 'a\0b\n' and of a UTF-16 text are not listed, 'a\0b\n' is.
# The order is find's, so the lines are compared sorted. (No failing
# variant, here and for undo: neither runs the tool.)
setup_check() {
  printf 'one\ntwo\n' > lf.txt
  printf 'one\r\n\ntwo\r\n' > crlf.txt
  printf '\n\n' > empty-lines.txt
  printf 'one\r\ntwo\n' > mixed.txt
  printf 'one\r\ntwo' > no-line-end.txt
  printf 'one\ntwo' > no-line-end-lf.txt
  printf '' > empty.txt
  cp "$sample_crlf" sample-converted.txt
  printf 'md\n' > other.md
  mkdir sub
  printf 'a\000b\r\n' > sub/nul-converted.txt
  printf 'a\000b\n' > sub/nul-lf.txt
  printf '\377\376D\000e\000a\000r\000\r\n\000\r\n\000y\000o\000u\000\r\n\000' > sub/utf-16-converted.txt
}
check_check() {
  expect_status 0
  LC_ALL=C sort ../stdout > ../sorted
  expect_bytes ../sorted './lf.txt\n./mixed.txt\n./no-line-end-lf.txt\n./sub/nul-lf.txt\n'
}

# What the tool made of 'x\r\ny\n\n\nz\nw': the CR LF it had kept, a CR
# more; the last line without a line end as it was.
setup_undo() { printf 'x\r\r\ny\r\n\n\nz\r\nw' > notes-crlf.txt; }
check_undo() {
  expect_status 0
  expect_bytes notes-lf.txt 'x\r\ny\n\n\nz\nw'
}

# --- Running them.

windows_path() { printf 'Z:%s\n' "$1" | tr / '\\'; }
if [ "$kind" = sh ]; then
  ln -s "$tool" "$root/bin/dorvanel"
else
  [ -n "$runner" ] || { echo "the bat recipes need RUNNER"; exit 2; }
  tool_directory=$(windows_path "$(dirname "$tool")")
fi

# Runs recipe file $1 in a fresh directory, starting from setup_$2 and
# checked by check_$2 ($2: the case, or its failing variant).
run_recipe() {
  recipe=${1##*/}
  case "$2" in failing-*) recipe="$recipe (failing input)" ;; esac
  place=$root/runs/${1##*/}-$2
  mkdir -p "$place/work" "$place/tmp"
  function_name=$(echo "$2" | tr '-' '_')
  before=$failures
  cd "$place/work"
  TMPDIR=$place/tmp
  export TMPDIR
  "setup_$function_name"
  status=0
  if [ "$kind" = sh ]; then
    PATH="$root/bin:$PATH" sh "$1" < /dev/null > "$place/stdout" 2> "$place/stderr" || status=$?
    [ ! -s "$place/stderr" ] || fail "$recipe: wrote to standard error: $(cat "$place/stderr")"
  else
    # Lines typed at the prompt, as cmd.exe reads them from its standard
    # input, then its status: that of the recipe's last command.
    { cat "$1"; printf 'exit %%errorlevel%%\r\n'; } > "$place/typed"
    WINEPATH="$tool_directory" sh "$runner" cmd < "$place/typed" > "$place/stdout" 2> "$place/stderr" ||
      status=$?
  fi
  "check_$function_name"
  cd "$root"
  [ "$failures" -ne "$before" ] || echo "ok: $recipe"
}

for file in "$root"/recipes/*; do
  [ -e "$file" ] || continue
  name=${file##*/}; name=${name#*-}
  case " $(echo $cases) " in *" $name "*) ;; *) continue ;; esac
  run_recipe "$file" "$name"
  if command -v "setup_failing_$(echo "$name" | tr '-' '_')" > /dev/null 2>&1; then
    run_recipe "$file" "failing-$name"
  fi
done

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s); the runs are in $root/runs"
  exit 1
fi
echo "all $kind recipes: ok"

# --- The test of this test: its rules, weakened, must still be noticed.
# This script runs again on a doctored copy of the sources, or with a broken
# tool, each in a tree of its own, and must fail with the failures that the
# doctoring causes: a recipe gone from README.md is reported, a tool that
# copies without converting fails every recipe that runs it, and a recipe
# that hides a failure fails on the file it cannot convert.
[ "$kind" = sh ] && [ -z "${DORVANEL_RECIPES_TREE:-}" ] || exit 0

remove_build_tree "$build" readme-recipes self-test
self=$build/readme-recipes/self-test
# A copy of what this script reads of SOURCE, in $self/NAME.
copy_sources() {
  for f in README.md man/dorvanel.1 scripts/build_tree.sh examples/notes.txt tests/package/notes-crlf.txt; do
    mkdir -p "$(dirname "$self/$1/$f")" && cp "$source/$f" "$self/$1/$f"
  done
}
# In copy $3, README.md's sh block of recipe $1 holds the lines $2 instead (none: the block goes).
replace_recipe() {
  awk -v name="$1" -v lines="$2" '
    $0 == "```sh recipe=" name { skipping = 1; if (lines != "") print $0 "\n" lines "\n```"; next }
    skipping && /^```[ \t]*$/ { skipping = 0; next }
    !skipping' "$self/$3/README.md" > "$self/$3/README.new" && mv "$self/$3/README.new" "$self/$3/README.md"
}
# In copy $2, the manual page's recipe $1 (its comment and example block) is gone.
remove_man_recipe() {
  awk -v name="$1" '
    $0 == ".\\\" recipe " name { skipping = 1; next }
    skipping && /^\.EE/ { skipping = 0; next }
    !skipping' "$self/$2/man/dorvanel.1" > "$self/$2/man.new" && mv "$self/$2/man.new" "$self/$2/man/dorvanel.1"
}
# Runs this script on copy $1 with tool $2, in a tree of its own; what it said in $self/$1.out.
run_doctored() {
  doctored_status=0
  DORVANEL_RECIPES_TREE=self-test-$1 sh "$this_script" sh "$self/$1" "$build" "$2" > "$self/$1.out" 2>&1 ||
    doctored_status=$?
  [ "$doctored_status" -eq 1 ] || fail "self-test $1: status $doctored_status, expected 1 (see $self/$1.out)"
}
# The run on copy $1 printed a line with the text $2.
expect_reported() {
  grep -qF -e "$2" "$self/$1.out" || fail "self-test $1: no line '$2' (see $self/$1.out)"
}

copy_sources missing-recipe
remove_man_recipe to-pipe missing-recipe
run_doctored missing-recipe "$tool"
expect_reported missing-recipe "FAIL: the manual page has no sh recipe 'to-pipe'"

copy_sources hiding-recipes
replace_recipe many-files 'for f in ./*.txt; do
  dorvanel "$f" "crlf/${f#./}" || break
done' hiding-recipes
replace_recipe to-pipe-through-a-file 'dorvanel notes.txt /dev/fd/3 3>&1 > /dev/null | gzip > notes-crlf.txt.gz' hiding-recipes
run_doctored hiding-recipes "$tool"
expect_reported hiding-recipes "FAIL: readme-many-files (failing input): exit status 0"
expect_reported hiding-recipes "FAIL: readme-to-pipe-through-a-file (failing input): exit status 0"
expect_reported hiding-recipes "FAIL: readme-to-pipe-through-a-file (failing input): the tool's message"

# A tool that copies its input unchanged and says what the tool says.
copy_sources broken-tool
{
  echo '#!/bin/sh'
  echo '[ $# -eq 2 ] || exit 8'
  echo 'printf "\nUnix-to-OS/2 File Conversion\n\n"'
  echo 'cat < "$1" > "$2" || { echo "Unable to open file $2."; exit 8; }'
  echo 'echo "No. of bytes read from $1 was: 0"; echo "No. of bytes written to $2 was: 0"'
} > "$self/broken-dorvanel"
chmod +x "$self/broken-dorvanel"
run_doctored broken-tool "$self/broken-dorvanel"
for file in "$root"/recipes/*; do
  if grep -q dorvanel "$file"; then
    expect_reported broken-tool "FAIL: ${file##*/}: "
  fi
done

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s) of the test's own checks"
  exit 1
fi
echo "the test's own checks: ok"
