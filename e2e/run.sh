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
fake_asana_pid=""
cleanup() {
  cleanup_service
  if [[ -n "$fake_asana_pid" ]]; then
    kill "$fake_asana_pid" 2>/dev/null || true
    wait "$fake_asana_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT INT TERM

# A stand-in for Asana on loopback, up before the service, which reads its
# API base once at start-up.
node "$here/support/fakeAsana.mjs" >"$work/fake-asana.log" 2>&1 &
fake_asana_pid=$!
fake_asana_url=""
for _ in $(seq 1 100); do
  fake_asana_url="$(sed -n 's/^Fake Asana on \(http:\/\/[^ ]*\).*/\1/p' "$work/fake-asana.log" | head -n1)"
  [[ -n "$fake_asana_url" ]] && break
  kill -0 "$fake_asana_pid" 2>/dev/null || break
  sleep 0.1
done
[[ -n "$fake_asana_url" ]] || { echo "e2e: the fake Asana server did not start:" >&2; cat "$work/fake-asana.log" >&2; exit 1; }
asana_env="TIDEMARROW_ASANA_API_BASE=$fake_asana_url/api/1.0"

mkdir -p "$work/data"
# A per-run password: the seeded accounts take it on first start.
password="e2e-$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"
label="e2e"

# A first start with the clock a week back lays Offline days that are in the
# past once the service runs on the real clock: the tests need past bars.
week_ago_ms=$(( $(date +%s%3N) - 7 * 86400000 ))
start_service "$work/seed.log" TIDEMARROW_NOW_MS="$week_ago_ms" "$asana_env"
stop_service
start_service "$work/service.log" "$asana_env"

status=0
(
  cd "$here"
  TIDEMARROW_URL="$url" TIDEMARROW_PASSWORD="$password" E2E_TMP="$work" FAKE_ASANA_URL="$fake_asana_url" \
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
