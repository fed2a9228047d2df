#!/usr/bin/env bash
# Installs a build into a scratch prefix, checks that the programs, the
# manual pages and the README land where PATH, man and a user look for them
# and that the installed program answers --help, and renders both manual
# pages with every groff warning on: any diagnostic fails.
#
#   tests/install/install_test.sh build/ci
set -euo pipefail

build=${1:?usage: install_test.sh path/to/build-directory}
prefix=$(mktemp -d "${TMPDIR:-/tmp}/vazez-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT

fail() {
  echo "$*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null

for file in bin/vazez bin/vazez-vud share/man/man1/vazez.1 share/man/man1/vazez-vud.1 share/doc/vazez/README.md; do
  [ -f "$prefix/$file" ] || fail "cmake --install did not give $file"
done
for program in vazez vazez-vud; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not executable"
done

help=$(env -u VAZEZ "$prefix/bin/vazez" --help) || fail "the installed vazez --help failed"
[[ $help == *"man vazez"* ]] || fail "the installed vazez --help does not point at the manual"

for page in vazez vazez-vud; do
  source=$prefix/share/man/man1/$page.1
  text=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -P-cbou "$source" 2>"$prefix/$page.warnings") ||
    fail "groff failed on $page.1"
  [ ! -s "$prefix/$page.warnings" ] || fail "$page.1: $(cat "$prefix/$page.warnings")"
  # A page cut short by a stray request still renders; its last section
  # would be missing.
  for heading in NAME SYNOPSIS DESCRIPTION 'EXIT STATUS' 'SEE ALSO'; do
    grep -q "^$heading" <<<"$text" || fail "$page.1 has no section $heading"
  done
done
