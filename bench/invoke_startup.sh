#!/usr/bin/env bash
# The start-up of `tidemarrow invoke auth_session` as a person runs it: a new
# process on a data folder holding the generated team (53 and 200 people),
# for one or more builds of the program side by side. Each round starts
# every build once on every team, in turn, so that a shared, noisy machine
# weighs on all alike; a build's figure is its fastest and its middle run.
# Each build has a folder of its own, made by it; every start finds the team
# as the build's last start of the same day left it.
#
# With CALLGRIND=1 each build's instructions are counted once per team too
# (valgrind; repeatable where wall time is not).
#
#   bench/invoke_startup.sh BENCH_TEAM_TOOL TIDEMARROW [TIDEMARROW...]
#   ROUNDS=15 PEOPLE="50 200" CALLGRIND=1 bench/invoke_startup.sh \
#       build/tidemarrow_bench_team build/tidemarrow old/tidemarrow

set -euo pipefail

if [[ $# -lt 2 ]]; then
  echo "usage: $0 BENCH_TEAM_TOOL TIDEMARROW [TIDEMARROW...]" >&2
  exit 2
fi
team_tool=$1
shift
builds=("$@")
rounds=${ROUNDS:-11}
people=${PEOPLE:-50 200}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TIDEMARROW_INITIAL_PASSWORD=bench-password
# One fixed day for every start: each start after the first finds the rows
# as the one before left them.
export TIDEMARROW_NOW_MS=$(($(date +%s%3N) + 3600000))

start() {  # build folder
  TIDEMARROW_DATA_DIR=$2 "$1" invoke auth_session >/dev/null
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg); rounds: $rounds"
for n in $people; do
  for i in "${!builds[@]}"; do
    folder=$work/b$i-$n
    mkdir -p "$folder"
    # Each build makes its own file; the team goes in beside the seeded
    # people, and the next start does the one-time work. Later ones do not.
    start "${builds[$i]}" "$folder"
    "$team_tool" "$folder" "$n" >/dev/null
    start "${builds[$i]}" "$folder"
    rm -rf "$folder/backups"
  done
done

declare -A times
for ((r = 0; r < rounds; r++)); do
  for n in $people; do
    for i in "${!builds[@]}"; do
      t0=$(date +%s%N)
      start "${builds[$i]}" "$work/b$i-$n"
      t1=$(date +%s%N)
      times[$i-$n]+="$(((t1 - t0) / 1000)) "
      # The start-up backups would pile up (24 are kept) and weigh on disk.
      rm -rf "$work/b$i-$n/backups"
    done
  done
done

stat() {  # microseconds... -> "min median" in ms
  tr ' ' '\n' | grep -v '^$' | sort -n | awk '{v[NR] = $1} END {printf "%.0f %.0f", v[1] / 1000, v[int((NR + 1) / 2)] / 1000}'
}

printf '%-40s %8s %12s %12s\n' build people "fastest ms" "median ms"
for n in $people; do
  for i in "${!builds[@]}"; do
    read -r fastest median <<<"$(echo "${times[$i-$n]}" | stat)"
    printf '%-40s %8s %12s %12s\n' "${builds[$i]}" "$((n + 3))" "$fastest" "$median"
  done
done

if [[ ${CALLGRIND:-0} == 1 ]]; then
  printf '\n%-40s %8s %16s\n' build people instructions
  for n in $people; do
    for i in "${!builds[@]}"; do
      out=$work/cg-$i-$n
      TIDEMARROW_DATA_DIR=$work/b$i-$n valgrind --tool=callgrind --callgrind-out-file="$out" \
        "${builds[$i]}" invoke auth_session >/dev/null 2>"$out.log"
      printf '%-40s %8s %16s\n' "${builds[$i]}" "$((n + 3))" "$(grep -o 'refs: *[0-9,]*' "$out.log" | tr -dc '0-9')"
    done
  done
fi
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
