#!/usr/bin/env bash
# Measures the quick benchmarks and writes their figures into the README's Benchmarks
# section, between the lines
#   <!-- figures: bench/readme_figures.sh -->
#   <!-- end of figures -->
# with the date, the machine, the build and the commit they come from. Everything between
# those lines is this script's: edit the explanations outside them.
#   bench/readme_figures.sh [BUILD_DIR] [--no-peers] [--print]
# BUILD_DIR is build-release unless given; build it as Release with the targets
# mixer_bench, render_bench, and for the peers xmrender and make_module. The peers
# (bench/compare_peers.sh, 60 s of the 32-channel test module, 3 rounds) are measured when
# xmp or openmpt123 is installed, unless --no-peers. --print writes the block to standard
# output and leaves the README alone.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-release
peers=yes
print=no
for arg in "$@"; do
    case $arg in
    --no-peers) peers=no ;;
    --print) print=yes ;;
    -*) echo "readme_figures.sh: unknown option $arg" >&2; exit 2 ;;
    *) build=$arg ;;
    esac
done
bin=$build/bin
for program in mixer_bench render_bench; do
    if [ ! -x "$bin/$program" ]; then
        echo "readme_figures.sh: $bin/$program is missing (cmake --build $build --target $program)" >&2
        exit 1
    fi
done
if [ "$peers" = yes ] && ! command -v xmp > /dev/null && ! command -v openmpt123 > /dev/null; then
    peers=no
fi
if [ "$peers" = yes ] && { [ ! -x "$bin/xmrender" ] || [ ! -x "$bin/make_module" ]; }; then
    echo "readme_figures.sh: the peers need $bin/xmrender and $bin/make_module (or pass --no-peers)" >&2
    exit 1
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
cpu_model=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo 2>/dev/null | head -n 1)
commit=$(git rev-parse --short HEAD 2>/dev/null || echo unknown)
# Changes to the README and the docs do not change what is measured.
if ! git diff --quiet HEAD -- . ':!README.md' ':!docs' 2>/dev/null; then commit="$commit with local changes"; fi
# The kernel the mixer picks here, by the processor's flags as mixer_kernel_widest reads them.
flags=" $(sed -n 's/^flags[[:space:]]*: //p' /proc/cpuinfo 2>/dev/null | head -n 1) "
widest=portable
case $flags in *" avx2 "*) widest=AVX2 ;; esac
case $flags in *" avx512f "*) case $flags in *" avx512bw "*) case $flags in *" avx512vl "*)
    case $flags in *" avx512dq "*) widest=AVX-512 ;; esac ;; esac ;; esac ;; esac
load_before=$(cut -d ' ' -f 1 /proc/loadavg 2>/dev/null || echo '?')

# Each benchmark three times over, its median kept: a short run on a machine that may be
# shared. Google Benchmark here takes the minimum time as plain seconds.
quick=(--benchmark_min_time=0.2 --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
       --benchmark_format=json)
echo "mixer_bench..." >&2
"$bin/mixer_bench" "${quick[@]}" > "$tmp/mixer.json"
echo "render_bench..." >&2
"$bin/render_bench" "${quick[@]}" > "$tmp/render.json"
if [ "$peers" = yes ]; then
    echo "compare_peers.sh (60 s of audio, 3 rounds)..." >&2
    bench/compare_peers.sh "$build" 60 3 > "$tmp/peers.txt"
fi
load_after=$(cut -d ' ' -f 1 /proc/loadavg 2>/dev/null || echo '?')

python3 - "$tmp" "$peers" "$(date -u +%Y-%m-%d)" "$(nproc)" "$cpu_model" "${build_type:-unknown}" \
    "$commit" "$load_before" "$load_after" "$widest" > "$tmp/block.md" <<'PY'
import json, sys, textwrap
tmp, peers, date, cores, cpu, build_type, commit, load_before, load_after, widest = sys.argv[1:]

def medians(path):
    found = {}
    for b in json.load(open(path))['benchmarks']:
        if b.get('aggregate_name') == 'median':
            found[b['run_name']] = b
    return found

mixer = medians(tmp + '/mixer.json')
render = medians(tmp + '/render.json')

def ns(name):
    b = mixer.get(name)
    return '%.3f' % b['ns_per_voice_frame'] if b else 'n/a'

def realtime(name):
    b = render.get(name)
    return '{:,.0f}×'.format(b['x_realtime']) if b else 'n/a'

def ms(name):
    b = render.get(name)
    if not b: return 'n/a'
    scale = {'ns': 1e-6, 'us': 1e-3, 'ms': 1.0, 's': 1e3}[b.get('time_unit', 'ns')]
    return '%.2f ms' % (b['cpu_time'] * scale)

out = []
def prose(text):
    out.append(textwrap.fill(text, width=92, break_on_hyphens=False, break_long_words=False))

prose('Measured on %s at commit %s, %s build, on %s core(s) of %s; load average %s before '
           'and %s after (other work shares this machine, so figures move by some tens of per '
           'cent from run to run). Each benchmark ran three times for at least 0.2 s; the '
           'medians are shown.' % (date, commit, build_type, cores, cpu or 'an unnamed processor',
                                   load_before, load_after))
out.append('')
out.append('| mixer_bench: nanoseconds per voice-frame (64 voices) | |')
out.append('|---|---|')
out.append('| widest kernel (%s here), forward loops | %s |' % (widest, ns('BM_forward/64')))
out.append('| widest kernel, forward loops with ramps | %s |' % ns('BM_forward_ramps/64'))
out.append('| widest kernel, ping-pong loops | %s |' % ns('BM_pingpong/64'))
out.append('| AVX2 kernel at most, forward loops | %s |' % ns('BM_forward_avx2/64'))
out.append('| portable kernel, forward loops | %s |' % ns('BM_forward_portable/64'))
out.append('| voices at zero gain | %s |' % ns('BM_forward_zero_gain/64'))
out.append('')
out.append('| render_bench: the busy test module, one pass | 8 channels | 32 channels |')
out.append('|---|---|---|')
out.append('| rendered, times real time | %s | %s |'
           % (realtime('BM_RenderSongOnceThrough/8'), realtime('BM_RenderSongOnceThrough/32')))
out.append('| stepped without mixing (`song_length`), times real time | %s | %s |'
           % (realtime('BM_SongLength/8'), realtime('BM_SongLength/32')))
out.append('')
prose('32 channels: a pass rendered with its events collected and read %s, without them %s '
           '(CPU time); a seek to the last row of the pass %s by row, %s by time.'
           % (ms('BM_RenderWithEvents/32/1'), ms('BM_RenderWithEvents/32/0'),
              ms('BM_SeekNearTheEnd/1'), ms('BM_SeekNearTheEnd/0')))
if peers == 'yes':
    out.append('')
    out.append('`bench/compare_peers.sh` on the 32-channel test module, 60 s of audio, 3 rounds:')
    out.append('')
    for line in open(tmp + '/peers.txt').read().splitlines():
        out.append('    ' + line.rstrip())
print('\n'.join(out))
PY

if [ "$print" = yes ]; then
    cat "$tmp/block.md"
    exit 0
fi
begin='<!-- figures: bench/readme_figures.sh -->'
end='<!-- end of figures -->'
if ! grep -qxF "$begin" README.md || ! grep -qxF "$end" README.md; then
    echo "readme_figures.sh: README.md has no block between '$begin' and '$end'" >&2
    exit 1
fi
awk -v begin="$begin" -v end="$end" -v block="$tmp/block.md" '
    $0 == begin { print; print ""; while ((getline line < block) > 0) print line; print ""; skip = 1; next }
    $0 == end { skip = 0 }
    !skip { print }' README.md > "$tmp/README.md"
cat "$tmp/README.md" > README.md
echo "README.md: figures written" >&2
