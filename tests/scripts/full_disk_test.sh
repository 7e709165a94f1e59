#!/usr/bin/env bash
# A full disk under every writing tool, at several amounts of free space: the tool says
# "No space left on device" naming the file, exits with status 1, leaves no temporary file,
# and every output it names holds either its old content or its complete new content,
# never a cut one. A small tmpfs is the disk; where mounting one is refused (not root, a
# container without the right), the test says so in one line and ends with status 77, which
# ctest counts as skipped.
set -euo pipefail
bin=${WQ_BIN_DIR:?}
tmp=$(mktemp -d)
disk=$tmp/disk
mkdir "$disk"
if ! mount -t tmpfs -o size=2m wq_full_disk_test "$disk" 2> /dev/null; then
  rmdir "$disk"
  rm -rf "$tmp"
  echo "skipped: cannot mount a tmpfs here (mounting needs root and the right to mount)"
  exit 77
fi
trap 'umount "$disk" 2>/dev/null; rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$tmp"

"$bin/make_module" a.xm 8
mkdir pictures
"$bin/mkpictures" pictures
"$bin/mkpack" pack.dat pictures/picture*.bmp
"$bin/mkpack" other.dat $(ls pictures/picture*.bmp | sort -r)

# Each tool: the command writing into OUT, and the files it writes there.
run_tool() {
  local out=$1
  case "$tool" in
  xmrender) "$bin/xmrender" a.xm "$out/a.wav" --blocks 200 --positions "$out/a.pos" ;;
  mksong) "$bin/mksong" "$out/song.xm" ;;
  mkpack) "$bin/mkpack" "$out/wq.dat" pictures/picture*.bmp ;;
  wq-unpack) "$bin/wq-unpack" pack.dat "$out/png" ;;
  mkpictures) "$bin/mkpictures" "$out/pics" ;;
  esac
}
# The old outputs: files of the right kind with other content.
run_old() {
  local out=$1
  case "$tool" in
  xmrender) "$bin/xmrender" a.xm "$out/a.wav" --blocks 3 --positions "$out/a.pos" ;;
  mksong) cp a.xm "$out/song.xm" ;;
  mkpack) cp other.dat "$out/wq.dat" ;;
  wq-unpack) "$bin/wq-unpack" other.dat "$out/png" ;;
  mkpictures) mkdir -p "$out/pics" && for f in pictures/*.bmp; do cp pictures/picture05.bmp "$out/pics/$(basename "$f")"; done ;;
  esac
}

# The files under the disk's output folder (the filler aside), as relative names.
outputs() { (cd "$1" && find . -type f ! -name filler | sort); }

for tool in xmrender mksong mkpack wq-unpack mkpictures; do
  rm -rf new && mkdir new
  run_tool new > /dev/null 2>&1 || fail "$tool: the reference run failed"
  # The folder tools replace file by file, each rename freeing the old file's space: with
  # old files there they fail only on a disk with nothing free; into a new folder, part way.
  case "$tool" in
  wq-unpack | mkpictures) cases="0:old 4096:none 20480:none" ;;
  *) cases="0:old 4096:old 20480:old 65536:old" ;;
  esac
  for case in $cases; do
    free=${case%%:*}
    find "$disk" -mindepth 1 -delete
    rm -rf old && mkdir old
    if [ "${case#*:}" = old ]; then
      run_old "$disk" > /dev/null 2>&1
      run_old old > /dev/null 2>&1
    fi
    # Fill the disk to leave about `free` bytes.
    available=$(df --output=avail -B1 "$disk" | tail -n1)
    if [ "$available" -gt "$free" ]; then
      fallocate -l $((available - free)) "$disk/filler" 2> /dev/null ||
        head -c $((available - free)) /dev/zero > "$disk/filler" 2> /dev/null || true
    fi
    rc=0
    run_tool "$disk" > /dev/null 2> err || rc=$?
    [ "$rc" -eq 1 ] || fail "$tool with $free bytes free: exit status $rc ($(cat err))"
    grep -q "No space left on device" err || fail "$tool with $free bytes free said: $(cat err)"
    grep -q "$disk" err || fail "$tool with $free bytes free names no file: $(cat err)"
    [ -z "$(find "$disk" -name '.wq-*.tmp')" ] || fail "$tool with $free bytes free left $(find "$disk" -name '.wq-*.tmp')"
    # Every old output still there, and every output whole: the old one or the new one.
    for f in $(outputs old); do [ -e "$disk/$f" ] || fail "$tool with $free bytes free removed $f"; done
    for f in $(outputs "$disk"); do
      cmp -s "old/$f" "$disk/$f" 2> /dev/null || cmp -s "new/$f" "$disk/$f" ||
        fail "$tool with $free bytes free: $f is neither its old nor its new content"
    done
    echo "$tool with $free bytes free ($([ "${case#*:}" = old ] && echo "old outputs there" || echo "a new folder")): $(head -n1 err)"
  done
done
echo ok
