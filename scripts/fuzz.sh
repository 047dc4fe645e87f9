#!/usr/bin/env bash
# Runs the fuzz targets of a fuzz build (configured with clang and
# -DSALVORAN_BUILD_FUZZ=ON, see README), each from its seeds in fuzz/corpus/
# and fuzz/regressions/.
#
#   scripts/fuzz.sh [--build DIR] [--runs N | --time SECONDS] [--timeout S] [--parallel] [TARGET...]
#
# --runs N      a smoke run: N inputs with a fixed random seed, in a fresh
#               scratch corpus (the repository's seeds are never written)
# --time S      a long run of S seconds per target; new inputs are kept in
#               DIR/fuzz-work/TARGET for the next run
# --timeout S   an input that runs longer is reported as a hang (default 20;
#               raise it when the machine is shared and the fuzzer may wait
#               for a processor that long)
# --parallel    all targets at once instead of one after another
# TARGETs are detection, sqlite3_recovery, sqlite2_recovery, sqlite2_sql and
# dao_sql (all by default). Logs go to DIR/fuzz-logs/TARGET.log, inputs that
# crash, hang or exhaust memory to DIR/fuzz-artifacts/TARGET/. The script
# ends with a line per target: its executions and whether it found anything,
# and exits non-zero when any target did.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
runs=""
seconds=""
parallel=0
timeout=20
targets=()
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --time) seconds=$2; shift 2 ;;
    --timeout) timeout=$2; shift 2 ;;
    --parallel) parallel=1; shift ;;
    -h|--help) sed -n '2,22p' "$0"; exit 0 ;;
    *) targets+=("$1"); shift ;;
  esac
done
[ ${#targets[@]} -eq 0 ] && targets=(detection sqlite3_recovery sqlite2_recovery sqlite2_sql dao_sql)
if [ -z "$runs" ] && [ -z "$seconds" ]; then runs=3000; fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$build/fuzz-logs"

# -timeout: an input that takes this long is reported as a hang.
# -rss_limit_mb / -malloc_limit_mb: memory beyond this is reported too.
common=(-max_len=65536 -timeout="$timeout" -rss_limit_mb=2048 -malloc_limit_mb=1024 -print_final_stats=1)

run_target() {
  local name=$1 binary=$build/fuzz/$1_fuzzer
  local log=$build/fuzz-logs/$name.log artifacts=$build/fuzz-artifacts/$name/
  local seeds=("$root/fuzz/corpus/$name")
  [ -d "$root/fuzz/regressions/$name" ] && seeds+=("$root/fuzz/regressions/$name")
  if [ ! -x "$binary" ]; then echo "$name: $binary is not built" >"$log"; return 1; fi
  mkdir -p "$artifacts"
  local work limits
  if [ -n "$runs" ]; then
    work=$(mktemp -d)
    limits=(-runs="$runs" -seed=1)
  else
    work=$build/fuzz-work/$name
    mkdir -p "$work"
    limits=(-max_total_time="$seconds")
  fi
  local status=0
  "$binary" "${common[@]}" "${limits[@]}" -artifact_prefix="$artifacts" "$work" "${seeds[@]}" \
    >"$log" 2>&1 || status=$?
  [ -n "$runs" ] && rm -rf "$work"
  return $status
}

summary() {
  local name=$1 status=$2 log=$build/fuzz-logs/$1.log
  local executions
  executions=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1 || true)
  if [ "$status" -eq 0 ]; then
    echo "$name: ${executions:-?} executions, nothing found"
  else
    echo "$name: ${executions:-?} executions, FOUND A PROBLEM (exit $status), see $log"
    grep -m 5 -E 'ERROR|SUMMARY|runtime error|Test unit written' "$log" | sed 's/^/  /' || true
  fi
}

failed=0
if [ $parallel -eq 1 ]; then
  declare -A pids
  for name in "${targets[@]}"; do run_target "$name" & pids[$name]=$!; done
  for name in "${targets[@]}"; do
    status=0; wait "${pids[$name]}" || status=$?
    summary "$name" $status
    [ $status -eq 0 ] || failed=1
  done
else
  for name in "${targets[@]}"; do
    status=0; run_target "$name" || status=$?
    summary "$name" $status
    [ $status -eq 0 ] || failed=1
  done
fi
exit $failed
