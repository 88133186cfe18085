#!/usr/bin/env bash
# Runs the browser tests against a real `tidemarrow serve` on a throw-away
# data folder. Builds nothing: it takes the service binary and the built page.
#
#   e2e/run.sh [TIDEMARROW_BIN] [TIDEMARROW_PAGE_DIR]
#
# Either argument may come from the environment of the same name instead.
# Extra settings: CHROMIUM_BIN (default /usr/bin/chromium); E2E_FILES, the
# test files to run (default: all of them, ./*.test.mjs).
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

work="$(mktemp -d "${TMPDIR:-/tmp}/tidemarrow-e2e.XXXXXX")"
# shellcheck source=support/service.sh
source "$here/support/service.sh"
trap cleanup_service EXIT INT TERM

mkdir -p "$work/data"
# A per-run password: the seeded accounts take it on first start.
password="e2e-$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"
label="e2e"

# A first start with the clock a week back lays Offline days that are in the
# past once the service runs on the real clock: the tests need past bars.
week_ago_ms=$(( $(date +%s%3N) - 7 * 86400000 ))
start_service "$work/seed.log" TIDEMARROW_NOW_MS="$week_ago_ms"
stop_service
start_service "$work/service.log"

status=0
(
  cd "$here"
  TIDEMARROW_URL="$url" TIDEMARROW_PASSWORD="$password" E2E_TMP="$work" \
    node --test --test-concurrency=1 ${E2E_FILES:-./*.test.mjs}
) || status=$?

# Stop the service now so that a sanitizer report it writes on the way out
# is in the log before we read it.
stop_service
if grep -qE "AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|runtime error:" "$work/seed.log" "$work/service.log"; then
  echo "e2e: the service reported a sanitizer error" >&2
  status=1
fi

if [[ $status -ne 0 ]]; then
  echo "e2e: service output:" >&2
  cat "$work/service.log" >&2
fi
exit $status
