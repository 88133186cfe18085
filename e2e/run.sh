#!/usr/bin/env bash
# Runs the browser tests against real `tidemarrow serve` processes on
# throw-away data folders. Builds nothing: it takes the service binary and the
# built page.
#
#   e2e/run.sh [TIDEMARROW_BIN] [TIDEMARROW_PAGE_DIR]
#
# Either argument may come from the environment of the same name instead.
# Extra settings: CHROMIUM_BIN (default /usr/bin/chromium); E2E_FILES, the
# test files to run (default: all of them, ./*.test.mjs); E2E_JOBS, how many
# files run at once (default: half the cores this process may use, at least
# two where there are two, at most one per file); E2E_NOW, the instant the
# files run at (anything `date -d` reads, e.g. 'TZ="Europe/Madrid" 2026-12-18
# 23:58'; default: when each file starts), fixed for the service, the page
# and the tests alike (support/suite.sh).
#
# Each file runs beside the others with a service, a data folder and a fake
# Asana of its own (support/suite.sh), so no file sees what another changed.
# A file's output is kept apart and printed whole when it fails; the run fails
# when any file does.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bin="${1:-${TIDEMARROW_BIN:-}}"
page_dir="${2:-${TIDEMARROW_PAGE_DIR:-}}"

if [[ -z "$bin" || -z "$page_dir" ]]; then
  echo "usage: $0 TIDEMARROW_BIN TIDEMARROW_PAGE_DIR (or set them in the environment)" >&2
  exit 2
fi
[[ -x "$bin" ]] || { echo "e2e: no service binary at $bin" >&2; exit 2; }
[[ -f "$page_dir/index.html" ]] || { echo "e2e: no built page in $page_dir (run: cd web && npm run build)" >&2; exit 2; }
export CHROMIUM_BIN="${CHROMIUM_BIN:-/usr/bin/chromium}"
[[ -x "$CHROMIUM_BIN" ]] || { echo "e2e: no Chromium at $CHROMIUM_BIN (apt-get install chromium)" >&2; exit 2; }
[[ -d "$here/node_modules/playwright-core" ]] || (cd "$here" && npm ci --no-audit --no-fund)
# The suites start from their own folder: the paths must not depend on ours.
TIDEMARROW_BIN="$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")"
TIDEMARROW_PAGE_DIR="$(cd "$page_dir" && pwd)"
export TIDEMARROW_BIN TIDEMARROW_PAGE_DIR

files=()
if [[ -n "${E2E_FILES:-}" ]]; then
  read -r -a files <<<"$E2E_FILES"
else
  # The longest files first, so that a long one does not start last and
  # leave the run waiting on it alone; their size stands in for their length.
  mapfile -t files < <(cd "$here" && ls -S -- *.test.mjs)
fi
(( ${#files[@]} > 0 )) || { echo "e2e: no test files" >&2; exit 2; }
if [[ -n "${E2E_NOW:-}" ]] && ! date -d "$E2E_NOW" >/dev/null 2>&1; then
  echo "e2e: E2E_NOW is no time date can read: $E2E_NOW" >&2
  exit 2
fi
for f in "${files[@]}"; do
  # Relative to this folder, as node --test ran them from here.
  [[ -f "$f" && "$f" == /* || -f "$here/$f" ]] || { echo "e2e: no test file $f in $here" >&2; exit 2; }
done

# Each suite is a browser, a service and a test runner, and keeps about a
# core busy while it waits on all three: half the cores leaves room for the
# machine's other work, but where there are only two or three both are
# worth using (two suites on two cores take two thirds of one's time).
cores=$(nproc)
jobs_by_cores=$(( cores / 2 ))
(( jobs_by_cores < 2 && cores >= 2 )) && jobs_by_cores=2
jobs="${E2E_JOBS:-$jobs_by_cores}"
[[ "$jobs" =~ ^[0-9]+$ ]] || { echo "e2e: E2E_JOBS must be a number, got $jobs" >&2; exit 2; }
(( jobs < 1 )) && jobs=1
(( jobs > ${#files[@]} )) && jobs=${#files[@]}

work="$(mktemp -d "${TMPDIR:-/tmp}/tidemarrow-e2e.XXXXXX")"
declare -A suite_of=() started_at=()
# Each suite leads a session of its own (setsid), so that it, its service and
# its browser end together, and a Ctrl-C reaches them only through us.
stop_suites() {
  local pid
  for pid in "${!suite_of[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || true; done
  for pid in "${!suite_of[@]}"; do wait "$pid" 2>/dev/null || true; done
  suite_of=()
}
cleanup() {
  stop_suites
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

now_ms() { date +%s%3N; }
run_started=$(now_ms)

start_suite() {
  local file="$1" dir
  dir="$work/$(basename "$file" .test.mjs)"
  mkdir -p "$dir"
  setsid --wait bash "$here/support/suite.sh" "$file" "$dir" >"$dir/output.log" 2>&1 </dev/null &
  suite_of[$!]="$file"
  started_at[$!]=$(now_ms)
}

failed=()
# Reports a suite that has ended: a line when it passed (its counts from the
# reporter's summary), its whole output when it failed.
finish_suite() {
  local pid="$1" status="$2" file dir seconds counts
  file="${suite_of[$pid]}"
  unset "suite_of[$pid]"
  dir="$work/$(basename "$file" .test.mjs)"
  seconds=$(( ($(now_ms) - started_at[$pid]) / 1000 ))
  counts="$(sed -n 's/^ℹ \(tests\|fail\) \([0-9]*\)$/\2 \1/p' "$dir/output.log" | paste -sd, - | sed 's/,/, /g')"
  if [[ $status -eq 0 ]]; then
    echo "e2e: ok   $file (${counts:-no summary}; ${seconds} s)"
  else
    failed+=("$file")
    echo "e2e: FAIL $file (${counts:-exit status $status}; ${seconds} s); its output:"
    sed 's/^/  | /' "$dir/output.log"
  fi
}

echo "e2e: ${#files[@]} files, $jobs at a time"
next=0
while (( next < ${#files[@]} || ${#suite_of[@]} > 0 )); do
  while (( next < ${#files[@]} && ${#suite_of[@]} < jobs )); do
    start_suite "${files[next]}"
    next=$(( next + 1 ))
  done
  status=0
  wait -n -p ended "${!suite_of[@]}" || status=$?
  finish_suite "$ended" "$status"
done

echo "e2e: $(( ${#files[@]} - ${#failed[@]} )) of ${#files[@]} files passed in $(( ($(now_ms) - run_started) / 1000 )) s"
if (( ${#failed[@]} > 0 )); then
  echo "e2e: failed: ${failed[*]}" >&2
  exit 1
fi
