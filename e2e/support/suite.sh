#!/usr/bin/env bash
# One browser test file against a `tidemarrow serve` of its own: its own data
# folder, seeded afresh, and its own fake Asana, so that it shares nothing
# with the files that run beside it. e2e/run.sh starts one of these a file.
#
#   support/suite.sh TEST_FILE SUITE_DIR
#
# Takes TIDEMARROW_BIN, TIDEMARROW_PAGE_DIR and CHROMIUM_BIN from the
# environment; everything it makes lies in SUITE_DIR. It prints the test
# output, and the service's output when the file fails.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
file="${1:?usage: $0 TEST_FILE SUITE_DIR}"
work="${2:?usage: $0 TEST_FILE SUITE_DIR}"
bin="${TIDEMARROW_BIN:?}"
page_dir="${TIDEMARROW_PAGE_DIR:?}"
label="e2e $(basename "$file")"

# shellcheck source=service.sh
source "$here/support/service.sh"
fake_asana_pid=""
tests_pid=""
stop_all() {
  if [[ -n "$tests_pid" ]]; then
    kill "$tests_pid" 2>/dev/null || true
    wait "$tests_pid" 2>/dev/null || true
  fi
  stop_service
  if [[ -n "$fake_asana_pid" ]]; then
    kill "$fake_asana_pid" 2>/dev/null || true
    wait "$fake_asana_pid" 2>/dev/null || true
  fi
}
trap stop_all EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# A stand-in for Asana on loopback, up before the service, which reads its
# API base once at start-up. Its log is made first: the background start's
# redirect may come after the first look at it.
: >"$work/fake-asana.log"
node "$here/support/fakeAsana.mjs" >"$work/fake-asana.log" 2>&1 &
fake_asana_pid=$!
fake_asana_url=""
for _ in $(seq 1 100); do
  fake_asana_url="$(sed -n 's/^Fake Asana on \(http:\/\/[^ ]*\).*/\1/p' "$work/fake-asana.log" | head -n1)"
  [[ -n "$fake_asana_url" ]] && break
  kill -0 "$fake_asana_pid" 2>/dev/null || break
  sleep 0.1
done
[[ -n "$fake_asana_url" ]] || { echo "$label: the fake Asana server did not start:" >&2; cat "$work/fake-asana.log" >&2; exit 1; }
asana_env="TIDEMARROW_ASANA_API_BASE=$fake_asana_url/api/1.0"

mkdir -p "$work/data"
# A per-run password: the seeded accounts take it on first start.
password="e2e-$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"

# The file runs at one instant, the service's clock and the page's fixed on
# it: what "now", "today" and "the past" are cannot change half-way through
# a test, as it did when a file ran across midnight. The instant is when the
# file starts, or E2E_NOW (anything `date -d` reads, e.g.
# 'TZ="Europe/Madrid" 2026-12-18 23:58') to try the tests at a given hour.
if [[ -n "${E2E_NOW:-}" ]]; then
  now_ms="$(date -d "$E2E_NOW" +%s%3N)" || { echo "$label: E2E_NOW is no time date can read: $E2E_NOW" >&2; exit 2; }
else
  now_ms="$(date +%s%3N)"
fi
# The service's clock counts zoned milliseconds: the wall clock of the zone a
# new planning file starts in, written as if it were UTC.
app_zone="Europe/Madrid"
zoned_ms() {
  local wall
  wall="$(TZ="$app_zone" date -d "@$(( $1 / 1000 ))" '+%Y-%m-%d %H:%M:%S')"
  echo $(( $(TZ=UTC date -d "$wall" +%s) * 1000 + $1 % 1000 ))
}

# A first start with the clock a week back lays Offline days that are in the
# past once the service runs at the file's instant: the tests need past bars.
start_service "$work/seed.log" TIDEMARROW_NOW_MS="$(zoned_ms $(( now_ms - 7 * 86400000 )))" "$asana_env"
stop_service
start_service "$work/service.log" TIDEMARROW_NOW_MS="$(zoned_ms "$now_ms")" "$asana_env"

# In the background and waited for, so that a TERM stops the tests at once
# (bash runs a trap only once the command in front of it has ended).
status=0
(
  cd "$here"
  TIDEMARROW_URL="$url" TIDEMARROW_PASSWORD="$password" E2E_TMP="$work" FAKE_ASANA_URL="$fake_asana_url" E2E_NOW_MS="$now_ms" \
    exec node --test --test-reporter=spec "$file"
) &
tests_pid=$!
wait "$tests_pid" || status=$?
tests_pid=""

# Stop the service now so that a sanitizer report it writes on the way out
# is in the log before we read it.
stop_service
if grep -qE "AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|runtime error:" "$work/seed.log" "$work/service.log"; then
  echo "$label: the service reported a sanitizer error" >&2
  status=1
fi

if [[ $status -ne 0 ]]; then
  echo "$label: service output:" >&2
  cat "$work/service.log" >&2
fi
exit $status
