#!/usr/bin/env bash
# The page benchmark: a generated team (the seeded three plus PEOPLE generated
# people, DAYS working days each) in a throw-away data folder, served by
# `tidemarrow serve`, measured in headless Chromium at 1440 x 900.
#
#   e2e/bench/run.sh TIDEMARROW_BIN TIDEMARROW_PAGE_DIR TEAM_TOOL [OTHER_PAGE_DIR...]
#
# TEAM_TOOL is the build's `tidemarrow_bench_team`. With more page folders
# (say an older build of the page), each is measured on the same team, one
# after the other, ROUNDS times over (default 1): figures taken back to back
# on a busy machine compare better than figures from separate runs. Extra settings: PEOPLE
# (default 50), DAYS (default 90), CHROMIUM_BIN (default /usr/bin/chromium),
# BENCH_SCREENSHOTS, a folder to keep screenshots of the screen at a few zooms;
# BENCH_PROFILES and BENCH_TRACES, folders to keep a CPU profile or a trace of
# each gesture in (a trace also prints where the main thread's time went, and
# its CPU time a frame, which a busy machine stretches less than the frame
# times); BENCH_GESTURES, a comma-separated choice of pan, zoom,
# zoom-notches, scroll, scroll-notches, drag and drop (default all); BENCH_STEPPED=1, each input drawn before the next and a
# fixed number of them, for the CPU time a step (with BENCH_TRACES) that
# compares two builds on a busy machine.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bin="${1:?usage: $0 TIDEMARROW_BIN TIDEMARROW_PAGE_DIR TEAM_TOOL}"
page_dir="${2:?usage: $0 TIDEMARROW_BIN TIDEMARROW_PAGE_DIR TEAM_TOOL}"
team_tool="${3:?usage: $0 TIDEMARROW_BIN TIDEMARROW_PAGE_DIR TEAM_TOOL}"
[[ -x "$bin" ]] || { echo "bench: no service binary at $bin" >&2; exit 2; }
[[ -x "$team_tool" ]] || { echo "bench: no team tool at $team_tool" >&2; exit 2; }
[[ -f "$page_dir/index.html" ]] || { echo "bench: no built page in $page_dir" >&2; exit 2; }
export CHROMIUM_BIN="${CHROMIUM_BIN:-/usr/bin/chromium}"
[[ -d "$here/../node_modules/playwright-core" ]] || (cd "$here/.." && npm ci --no-audit --no-fund)

work="$(mktemp -d "${TMPDIR:-/tmp}/tidemarrow-bench.XXXXXX")"
# shellcheck source=../support/service.sh
source "$here/../support/service.sh"
trap cleanup_service EXIT INT TERM
mkdir -p "$work/data"
password="bench-$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"
label="bench"

# A first start makes the database and the seeded people; the team joins them.
start_service "$work/seed.log"
stop_service
echo "generating the team..."
# Ana (the seeded "assignee-1") signs in; as a general admin she sees everyone.
"$team_tool" "$work/data" "${PEOPLE:-50}" "${DAYS:-90}" assignee-1
shift 3
pages=("$page_dir" "$@")
for p in "${pages[@]}"; do
  [[ -f "$p/index.html" ]] || { echo "bench: no built page in $p" >&2; exit 2; }
done

cd "$here"
for round in $(seq 1 "${ROUNDS:-1}"); do
  for page_dir in "${pages[@]}"; do
    (( ${#pages[@]} > 1 || ${ROUNDS:-1} > 1 )) && echo "=== round $round: $page_dir"
    start_service "$work/service.log"
    TIDEMARROW_URL="$url" TIDEMARROW_PASSWORD="$password" BENCH_TMP="$work" \
      BENCH_RUN_LABEL="r$round-$(basename "$page_dir")" node page.bench.mjs
    stop_service
  done
done
