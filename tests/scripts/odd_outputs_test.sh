#!/usr/bin/env bash
# Outputs that are not plain files in a plain folder: a symbolic link is written through to
# its target, a device, a FIFO or a descriptor's name is written directly, a replaced file
# keeps its permissions, a name of 255 bytes can be written, our temporary files left by a
# killed run are removed by the next run into that folder (and a live run's are not), and
# no signal that ends a run leaves one behind. Writing to stdout is checked too.
set -euo pipefail
bin=${WQ_BIN_DIR:?}
tmp=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$tmp"
temps() { find "$tmp/sig" -name '.wq-*.tmp' | sort; }

"$bin/make_module" a.xm 8
mkdir pictures
"$bin/mkpictures" pictures
"$bin/mkpack" base.dat pictures/picture*.bmp

# The five writing tools, each as "NAME OUTPUT": the command that writes OUTPUT.
write_with() {
  local tool=$1 out=$2
  case "$tool" in
  xmrender) "$bin/xmrender" a.xm "$out" --blocks 5 ;;
  mksong) "$bin/mksong" "$out" ;;
  mkpack) "$bin/mkpack" "$out" pictures/picture*.bmp ;;
  wq-unpack) "$bin/wq-unpack" base.dat "$out" ;;       # OUTPUT is a folder
  mkpictures) "$bin/mkpictures" "$out" ;;         # OUTPUT is a folder
  esac
}
# The file a tool writes under OUTPUT.
written() {
  case "$1" in
  wq-unpack) echo "$2/picture00.png" ;;
  mkpictures) echo "$2/picture00.bmp" ;;
  *) echo "$2" ;;
  esac
}

# Another file of the kind each tool writes, for it to replace.
other_of_kind() {
  case "$1" in
  xmrender) "$bin/xmrender" a.xm "$2" --blocks 1 ;;
  mksong) cp a.xm "$2" ;;
  mkpack) "$bin/mkpack" "$2" $(ls pictures/picture*.bmp | sort -r) ;;
  wq-unpack) "$bin/wq-unpack" base.dat o && cp o/picture05.png "$2" ;;
  mkpictures) cp pictures/picture05.bmp "$2" ;;
  esac
}

for tool in xmrender mksong mkpack wq-unpack mkpictures; do
  rm -rf t o && mkdir -p t/real
  case "$tool" in wq-unpack | mkpictures) mkdir t/links t/mode ;; esac
  write_with "$tool" t/direct > /dev/null
  reference=$(written "$tool" t/direct)
  # A symbolic link: its target gets the content, the link stays a link.
  link=$(written "$tool" t/links)
  other_of_kind "$tool" t/real/file > /dev/null
  ln -s "$(realpath t/real/file)" "$link"
  cmp -s "$link" "$reference" && fail "$tool: the link's target already holds the new content"
  write_with "$tool" t/links > /dev/null || fail "$tool through a link"
  [ -L "$link" ] || fail "$tool: the link $link was replaced by a file"
  cmp -s t/real/file "$reference" || fail "$tool: the link's target was not written"
  # A replaced file keeps its mode.
  target=$(written "$tool" t/mode)
  write_with "$tool" t/mode > /dev/null
  chmod 600 "$target"
  write_with "$tool" t/mode > /dev/null
  [ "$(stat -c %a "$target")" = 600 ] || fail "$tool: the replaced $target has mode $(stat -c %a "$target"), not 600"
  echo "$tool: a link is written through, a replaced file keeps its mode"
done

# A name of 255 bytes, the longest a folder entry may have.
long=$(printf 'w%.0s' $(seq 251)).wav
"$bin/xmrender" a.xm "$long" --blocks 2 || fail "a 255-byte output name cannot be written"
[ "$(head -c 4 "$long")" = RIFF ] || fail "the 255-byte name holds no WAV"
echo "255-byte output name: written"

# A descriptor's name (/dev/stdout through a link) and a FIFO are written directly: the
# WAV arrives through them, and the link stays.
ln -s /dev/stdout stdout.wav
"$bin/xmrender" a.xm stdout.wav --blocks 3 > piped.wav || fail "xmrender to a link to /dev/stdout"
[ -L stdout.wav ] || fail "the link to /dev/stdout was replaced"
"$bin/xmrender" a.xm direct.wav --blocks 3
cmp -s piped.wav direct.wav || fail "the WAV through /dev/stdout differs (a redirected stdout is seekable)"
mkfifo fifo.xm
cat fifo.xm > from_fifo.xm &
reader=$!
"$bin/mksong" fifo.xm || fail "mksong into a FIFO"
wait "$reader"
[ -p fifo.xm ] || fail "the FIFO was replaced"
"$bin/mksong" song.xm
cmp -s from_fifo.xm song.xm || fail "the song through the FIFO differs"
echo "/dev/stdout through a link and a FIFO: written directly"

# xminfo's description to a full device is a failure.
if [ -w /dev/full ]; then
  rc=0
  "$bin/xminfo" a.xm > /dev/full 2> err || rc=$?
  [ "$rc" -eq 1 ] || fail "xminfo > /dev/full: exit status $rc"
  grep -q "^xminfo: cannot write the output: No space left on device" err || fail "xminfo > /dev/full said: $(cat err)"
  echo "xminfo > /dev/full: $(cat err)"
  # xmrender gives the reason for standard output as for a named file, whether the failure
  # comes as the data is written (a long render) or only at the end (a short one, still
  # in the buffer).
  for args in "- --blocks 1" "- --blocks 1 --float" "- --blocks 100" "/dev/full --blocks 1"; do
    rc=0
    "$bin/xmrender" a.xm $args > /dev/full 2> err || rc=$?
    [ "$rc" -eq 1 ] && grep -q "^xmrender: .*: write failed: No space left on device$" err ||
      fail "xmrender $args > /dev/full: exit status $rc, said: $(cat err)"
  done
  echo "xmrender > /dev/full: $(cat err)"
fi

# Temporary files: a stale one of ours goes with the next run into its folder; one a
# running writer holds, and a file of another name, stay.
mkdir stale
touch stale/.wq-0123abcd.tmp stale/.wq-notours.tmp stale/.wq-0123ABCD.tmp
exec 9> stale/.wq-feedf00d.tmp   # held locked by this shell, as a running writer holds its own
flock 9
"$bin/mksong" stale/song.xm
[ ! -e stale/.wq-0123abcd.tmp ] || fail "a stale temporary file was not removed"
[ -e stale/.wq-feedf00d.tmp ] || fail "a running writer's temporary file was removed"
[ -e stale/.wq-notours.tmp ] && [ -e stale/.wq-0123ABCD.tmp ] || fail "a file that is not ours was removed"
exec 9>&-
echo "stale temporary files: ours removed, a live one and others' kept"

# Signals: SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE remove the temporary file; after
# SIGKILL the next run removes it. The old output stays whole every time.
mkdir sig
"$bin/xmrender" a.xm sig/out.wav --blocks 2
cp sig/out.wav sig/old.wav
for signal in INT TERM HUP QUIT PIPE KILL; do
  "$bin/xmrender" a.xm sig/out.wav --seconds 3600 2> /dev/null &
  pid=$!
  for _ in $(seq 400); do [ -n "$(temps)" ] && break; sleep 0.01; done
  [ -n "$(temps)" ] || fail "SIG$signal: no temporary file while rendering"
  kill -"$signal" "$pid"
  wait "$pid" 2> /dev/null || true
  pid=
  cmp -s sig/old.wav sig/out.wav || fail "SIG$signal changed the old output"
  if [ "$signal" = KILL ]; then
    [ -n "$(temps)" ] || fail "SIGKILL left no temporary file (it cannot be caught)"
    "$bin/mksong" sig/song.xm
  fi
  [ -z "$(temps)" ] || fail "SIG$signal: temporary files left: $(temps)"
done
echo "signals: no temporary file left (after SIGKILL: removed by the next run)"
echo ok
