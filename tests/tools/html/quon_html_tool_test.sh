#!/usr/bin/env bash
# usage: quon_html_tool_test.sh TOOL FIXTURES MAKE_CORPUS
set -uo pipefail
tool=$1 fixtures=$2 make_corpus=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# expect STATUS STDOUT_FILE -- command...: checks the exit status.
expect() {
  local want=$1 out=$2
  shift 3
  "$@" >"$out" 2>"$out.err"
  local got=$?
  [[ $got -eq $want ]] || fail "$* exited $got, expected $want: $(cat "$out.err")"
}

# roundtrip: one line per file, all the same.
files=("$fixtures"/*)
expect 0 "$work/fixtures.out" -- "$tool" roundtrip "${files[@]}"
[[ $(wc -l <"$work/fixtures.out") -eq ${#files[@]} ]] || fail "roundtrip printed other than one line per file"
for f in "${files[@]}"; do grep -qxF "$f: same" "$work/fixtures.out" || fail "no '$f: same' line"; done
[[ -s $work/fixtures.out.err ]] && fail "roundtrip wrote to stderr"

# The benchmark corpus saves unchanged too.
python3 "$make_corpus" "$work/corpus" || fail "make-corpus failed"
expect 0 "$work/corpus.out" -- "$tool" roundtrip "$work"/corpus/*.html
[[ $(grep -c ': same$' "$work/corpus.out") -ge 10 ]] || fail "corpus: fewer than 10 pages the same"
[[ $(stat -c %s "$work/corpus/big.html") -ge 204800 ]] || fail "corpus: big.html under 200 KB"

# Usage errors and unreadable files.
expect 2 "$work/u1" -- "$tool"
expect 2 "$work/u2" -- "$tool" roundtrip
expect 2 "$work/u3" -- "$tool" frobnicate x
expect 2 "$work/u4" -- "$tool" select "//a"
expect 2 "$work/u5" -- "$tool" roundtrip "$fixtures/chinese_page.html" "$work/missing.html"
grep -qxF "$fixtures/chinese_page.html: same" "$work/u5" || fail "readable file not reported next to a missing one"
expect 2 "$work/u6" -- "$tool" roundtrip "$work"

# select: outer HTML of each match, then "--".
printf '<div><A HREF="/a?x=1&amp;y=2">one</A><a>two</a><a href=b>three</a></div>' >"$work/page.html"
expect 0 "$work/s1" -- "$tool" select "//a[@href]" "$work/page.html"
printf '<A HREF="/a?x=1&amp;y=2">one</A>\n--\n<a href=b>three</a>\n--\n' | cmp -s - "$work/s1" || fail "select output: $(cat "$work/s1")"
expect 1 "$work/s2" -- "$tool" select "//table" "$work/page.html"
[[ -s $work/s2 ]] && fail "select without a match printed something"
expect 2 "$work/s3" -- "$tool" select "count(//a)" "$work/page.html"
[[ -s $work/s3.err ]] || fail "bad XPath gave no message"
expect 2 "$work/s4" -- "$tool" select "//a[" "$work/page.html"
expect 2 "$work/s5" -- "$tool" select "//a" "$work/missing.html"

[[ $failures -eq 0 ]] && echo "quon-html: all checks passed"
exit $((failures > 0))
