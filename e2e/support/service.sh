# Starting and stopping `tidemarrow serve` on a throw-away data folder, for the
# browser tests and the page benchmark. Source it after setting `bin`,
# `page_dir`, `work` (with `$work/data`), `password` and `label` (the prefix of
# error messages); it sets `url` and `service_pid`.

service_pid=""

# Starts the service (extra environment as arguments after the log path) and
# sets `url` once it serves; port 0: it takes a free port and prints it.
start_service() {
  local log="$1"
  shift
  # Made here, not by the background start's redirect, which may come after
  # the first look at the log below.
  : >"$log"
  env TIDEMARROW_INITIAL_PASSWORD="$password" "$@" \
    "$bin" serve --port 0 --data-dir "$work/data" --page-dir "$page_dir" >"$log" 2>&1 &
  service_pid=$!
  url=""
  for _ in $(seq 1 300); do
    url="$(sed -n 's/^Serving on \(http:\/\/[^ ]*\).*/\1/p' "$log" | head -n1)"
    [[ -n "$url" ]] && break
    kill -0 "$service_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [[ -z "$url" ]]; then
    echo "$label: the service did not start; its output:" >&2
    cat "$log" >&2
    exit 1
  fi
}

stop_service() {
  if [[ -n "$service_pid" ]]; then
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
  service_pid=""
}

# Stops the service and removes the data folder; for `trap`.
cleanup_service() {
  stop_service
  rm -rf "$work"
}
