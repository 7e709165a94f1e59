# Sourced by the scripts that compare renders of many songs (tests/cross/cross_check.sh,
# tests/windows/wine_check.sh): each comparison runs as a job of its own, one per core at
# a time (each render is one single-threaded process), in a folder of its own under WORK
# where it leaves `failure` (why it failed) or `said` (its line, possibly empty).
#   render_job WORK FUNCTION ARGS...   runs FUNCTION ARGS... with JOB_DIR set to its folder
#   render_jobs_finish WORK            waits for every job; fails (through the caller's
#                                      `fail`) with the first failure, else prints the
#                                      jobs' lines in the order they were started
render_job_pids=()
render_job_count=0
render_job() {
  local work=$1
  shift
  render_job_count=$((render_job_count + 1))
  local dir
  dir=$work/render$(printf '%03d' "$render_job_count")
  mkdir "$dir"
  (
    set +e
    JOB_DIR=$dir "$@"
  ) &
  render_job_pids+=($!)
  if [ ${#render_job_pids[@]} -ge "$(nproc)" ]; then
    wait "${render_job_pids[0]}" || true
    render_job_pids=("${render_job_pids[@]:1}")
  fi
}
render_jobs_finish() {
  local pid dir
  for pid in "${render_job_pids[@]}"; do wait "$pid" || true; done
  render_job_pids=()
  for dir in "$1"/render*; do
    if [ -e "$dir/failure" ]; then fail "$(cat "$dir/failure")"; fi
    [ -e "$dir/said" ] || fail "a render job in $dir ended without a word"
    cat "$dir/said"
  done
}
