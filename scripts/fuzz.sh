#!/usr/bin/env bash
# Fuzzes for SECONDS seconds in all (default 60), split evenly between the targets: the
# module loader and the player behind it (xm_load_fuzz), mkpack's picture path from the
# file's bytes to the pack record (picture_fuzz), the image pack as the slideshow and
# wq-unpack read it (image_pack_fuzz), and the show file beside a pack (show_file_fuzz).
# Builds them with clang in build-fuzz, writes each target's seed corpus by code and runs
# them one after the other. A crash leaves its input
# as build-fuzz/<target>-crash-* and fails the script. A target's name as the second
# argument runs that one alone for all the time.
set -euo pipefail
seconds=${1:-60}
only=${2:-}
cd "$(dirname "$0")/.."
build=build-fuzz
targets=(xm_load_fuzz picture_fuzz image_pack_fuzz show_file_fuzz)
[ -n "$only" ] && targets=("$only")
CC=clang CXX=clang++ cmake -S . -B "$build" -DWQ_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target "${targets[@]}" xm_seeds picture_seeds -j"$(nproc)"
for dir in seeds/xm_load_fuzz seeds/picture_fuzz seeds/image_pack_fuzz seeds/show_file_fuzz; do mkdir -p "$build/$dir"; done
"$build/bin/xm_seeds" "$build/seeds/xm_load_fuzz"
"$build/bin/picture_seeds" "$build/seeds/picture_fuzz" "$build/seeds/image_pack_fuzz"
printf '# a show\norder 0 show 0 1\norder 1 show 4x8 0x4 1x4\norder 3 rows 48-255 show 5\nend 10 31\n' \
  >"$build/seeds/show_file_fuzz/default.show"
printf 'orders 0-255 rows 0-255 show 13x256 12x1 0\r\nend song\n' >"$build/seeds/show_file_fuzz/wide.show"
printf 'order 2 show 14\n' >"$build/seeds/show_file_fuzz/bad.show"
printf 'order 0-9 show 1 2\non note channel 3 show 13\non note instruments 1-2 notes C-4-B-4 show 5 for 2 rows\non note notes 37 show 9 for 6 ticks\n' \
  >"$build/seeds/show_file_fuzz/notes.show"
printf '\xef\xbb\xbforder 0 show 0\rorder 2 show 14\r' >"$build/seeds/show_file_fuzz/lone-cr.show"
each=$((seconds / ${#targets[@]}))
[ "$each" -ge 1 ] || each=1
for target in "${targets[@]}"; do
  rss_mb=2560
  case "$target" in
  image_pack_fuzz) max_len=131072 ;;   # a pack and a little more
  show_file_fuzz) max_len=4096 ;;
  # A picture may decode up to the 2 GiB cap, and ASan holds freed memory for a while:
  # 30 minutes of it peaked at 2.5 GB.
  picture_fuzz) max_len=16384 rss_mb=4096 ;;
  *) max_len=16384 ;;
  esac
  # New inputs go to corpus/<target>, which persists between runs; seeds/ is rewritten.
  mkdir -p "$build/corpus/$target"
  echo "== $target for $each s"
  "$build/bin/$target" "$build/corpus/$target" "$build/seeds/$target" \
    -max_total_time="$each" -max_len="$max_len" -timeout=120 -rss_limit_mb="$rss_mb" \
    -artifact_prefix="$build/$target-" -print_final_stats=1
done
