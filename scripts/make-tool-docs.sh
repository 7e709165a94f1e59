#!/usr/bin/env bash
# The programs' reference and their man pages, kept true to their --help:
#   scripts/make-tool-docs.sh [BIN]           writes docs/tools.md from every program's --help
#   scripts/make-tool-docs.sh --check [BIN]   fails when docs/tools.md differs from --help, or
#                                             when a man page lacks a section or an option
#                                             that --help lists (it prints the entry to
#                                             paste), or lists one that --help does not
#   scripts/make-tool-docs.sh --new-man PROGRAM [BIN]
#                                             prints a starting man page made from --help
# BIN holds the programs (build/bin). The man pages (docs/man/NAME.1) are written by hand:
# this script never writes them.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=write
case "${1:-}" in
  --check) mode=check; shift ;;
  --new-man) mode=new-man; new_program=${2:?usage: make-tool-docs.sh --new-man PROGRAM [BIN]}; shift 2 ;;
esac
bin=${1:-build/bin}
programs="wq xminfo xmrender xmplay mkpack wq-unpack mkpictures mksong"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# The option lines of a --help on stdin, one an option: "OPTION<tab>DESCRIPTION", where OPTION
# is the option as the help writes it ("-h, --help", "--seconds S") and the description
# takes in its continuation lines.
help_options() {
  awk '
    /^Options:/ { inside = 1; next }
    inside && /^$/ { inside = 0 }
    !inside { next }
    /^  -/ {
      if (option != "") print option "\t" text
      line = substr($0, 3)
      split_at = match(line, /  +/)
      if (split_at) { option = substr(line, 1, split_at - 1); text = substr(line, split_at); sub(/^ +/, "", text) }
      else { option = line; text = "" }
      next
    }
    { t = $0; sub(/^ +/, "", t); text = text " " t }
    END { if (option != "") print option "\t" text }'
}

# The option names in an OPTION or in a man page's tag line: "-h, --help" -> "-h" and "--help".
option_names() {
  grep -oE '(^|[ ,])--?[A-Za-z0-9][-A-Za-z0-9]*' | sed 's/^[ ,]*//'
}

# troff text: backslashes and hyphens escaped, no line starting with a control character.
troff_text() {
  sed 's/\\/\\e/g; s/-/\\-/g; s/^\([.'"'"']\)/\\\&\1/'
}

# The man page entry of one option, from its OPTION and DESCRIPTION: the names bold, their
# arguments italic.
man_entry() {
  local option=$1 text=$2 tag="" part first rest
  IFS=',' read -ra parts <<< "$option"
  for part in "${parts[@]}"; do
    part=${part# }
    first=${part%% *}
    rest=""
    [ "$first" != "$part" ] && rest=${part#* }
    [ -n "$tag" ] && tag+=", "
    tag+="\\fB${first//-/\\-}\\fR"
    [ -n "$rest" ] && tag+=" \\fI${rest//-/\\-}\\fR"
  done
  printf '.TP\n%s\n%s\n' "$tag" "$(printf '%s\n' "$text" | troff_text)"
}

# The names the OPTIONS section of a man page describes: those in the tag line after each .TP.
man_option_names() {
  awk '/^\.SH / { inside = ($0 ~ /^\.SH +"?OPTIONS"?$/); next }
       inside && /^\.TP/ { tag = 1; next }
       inside && tag && !/^\./ { print; tag = 0 }' "$1" | sed 's/\\f[BIRP]//g; s/\\-/-/g' | option_names
}

# The whole reference on one page.
{
  cat <<'HEAD'
# The programs

Every program answers `--help` (the text below) and `--version`, takes `--` to end its
options, and treats an unknown option as an error (the usage on stderr, exit status 2).
This page is made from their `--help` by `scripts/make-tool-docs.sh`; each program also
has a man page (`man/NAME.1`), which that script checks against `--help`.

HEAD
  for p in $programs; do
    printf '## %s\n\n```\n' "$p"
    "$bin/$p" --help
    printf '```\n\n'
  done
} > "$out/tools.md"

if [ "$mode" = new-man ]; then
  p=$new_program
  help=$("$bin/$p" --help)
  usage=$(printf '%s\n' "$help" | head -n1 | sed 's/^usage: //')
  summary=$(printf '%s\n' "$help" | sed -n '3,/^$/p' | tr '\n' ' ' | sed 's/\. .*//; s/: .*//; s/^\(.\)/\L\1/')
  printf '.TH %s 1 "%s" "wq" "wq manual"\n' "$(printf '%s' "$p" | tr a-z A-Z)" "$(date +%Y-%m-%d)"
  printf '.SH NAME\n%s \\- %s\n' "$p" "$(printf '%s' "$summary" | troff_text)"
  printf '.SH SYNOPSIS\n.B %s\n%s\n' "$p" "$(printf '%s\n' "${usage#"$p" }" | troff_text)"
  printf '.SH DESCRIPTION\n'
  printf '%s\n' "$help" | awk 'NR >= 3 && /^Options:/ { exit } NR >= 3' | sed '$ { /^$/d }' | troff_text |
    sed 's/^$/.PP/'
  printf '.SH OPTIONS\n'
  printf '%s\n' "$help" | help_options | while IFS=$'\t' read -r option text; do man_entry "$option" "$text"; done
  printf '.SH "EXIT STATUS"\n'
  printf '%s\n' "$help" | awk '/^Exit status:/ { inside = 1 } inside && /^$/ { exit } inside' |
    sed 's/^Exit status: //' | troff_text
  printf '.SH ENVIRONMENT\nNone that it reads.\n.SH FILES\nNone besides its arguments.\n'
  printf '.SH EXAMPLES\n.EX\n'
  printf '%s\n' "$help" | awk '/^Examples?:/ { inside = 1; next } inside' | sed 's/^  //' | troff_text
  printf '.EE\n.SH "SEE ALSO"\n'
  others=""
  for other in $programs; do [ "$other" = "$p" ] || others+="${others:+,
}.BR ${other//-/\\-} (1)"; done
  printf '%s\n' "$others"
  exit 0
fi

if [ "$mode" = check ]; then
  status=0
  if ! diff -u docs/tools.md "$out/tools.md"; then
    echo "make-tool-docs.sh: docs/tools.md differs from the programs' --help: run scripts/make-tool-docs.sh" >&2
    status=1
  fi
  for p in $programs; do
    page=docs/man/$p.1
    if [ ! -f "$page" ]; then
      echo "make-tool-docs.sh: $page is missing; start one with: scripts/make-tool-docs.sh --new-man $p > $page" >&2
      status=1
      continue
    fi
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES "SEE ALSO"; do
      grep -qE "^\.SH +\"?$section\"?$" "$page" || { echo "$page: no $section section" >&2; status=1; }
    done
    "$bin/$p" --help | help_options > "$out/options"
    man_option_names "$page" | sort -u > "$out/documented"
    while IFS=$'\t' read -r option text; do
      missing=false
      for name in $(printf '%s\n' "$option" | option_names); do
        grep -qxF -- "$name" "$out/documented" || missing=true
      done
      if $missing; then
        printf '%s: --help lists "%s", which its OPTIONS section lacks; paste this entry there:\n' "$page" "$option" >&2
        man_entry "$option" "$text" >&2
        status=1
      fi
    done < "$out/options"
    cut -f1 "$out/options" | option_names | sort -u > "$out/helped"
    for name in $(comm -23 "$out/documented" "$out/helped"); do
      echo "$page: OPTIONS describes $name, which --help does not list: remove it or add it to --help" >&2
      status=1
    done
  done
  exit $status
fi

cp "$out/tools.md" docs/tools.md
echo "wrote docs/tools.md"
