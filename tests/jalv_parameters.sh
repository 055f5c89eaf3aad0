#!/usr/bin/env bash
# jalv, a real LV2 host, reads the LV2's parameter descriptions: run on a private JACK server with the dummy
# driver, its console lists every parameter the bundle describes as a control of its own, under the
# parameter's ID (the descriptions' lv2:symbol), and it ignores none of them (jalv drops a parameter whose
# value type it does not know, with a warning). Usage: jalv_parameters.sh LV2_DIR URI
set -u
lv2dir=$(cd "$1" && pwd) || exit 1
uri=$2
work=$(mktemp -d)
client="mk2params$$"
. "$(dirname "$0")/support/jack_dummy.sh"

pids=()
finish() {
    exec 3>&- 2>/dev/null
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT
fail() {
    echo "jalv parameters test: $1"
    cat "$work"/*.log 2>/dev/null
    exit 1
}

ttl="$lv2dir/MoteKiln2.lv2/dsp.ttl"
mapfile -t ids < <(awk '/^plug:/ { subject = substr($1, 6) } /^\ta lv2:Parameter/ { print subject }' "$ttl")
[ ${#ids[@]} -gt 0 ] || fail "$ttl describes no parameters"

start_jack_dummy "$work/jackd.log" || fail "the JACK server did not start"

# jalv's console reads its commands from standard input: a pipe kept open until the test ends.
mkfifo "$work/commands"
LV2_PATH="$lv2dir" HOME="$work" stdbuf -oL jalv -x -n "$client" "$uri" <"$work/commands" >"$work/jalv.log" 2>&1 &
pids+=($!)
exec 3>"$work/commands"
wait_for grep -q "Block length" "$work/jalv.log" || fail "jalv did not start $uri"
echo controls >&3
# The console prints one "SYMBOL = VALUE" line per control (the first after its prompt, "> ").
wait_for grep -qE "(^|> )${ids[-1]} = " "$work/jalv.log" || fail "jalv listed no control ${ids[-1]}"

missing=()
for id in "${ids[@]}"; do
    grep -qE "(^|> )$id = " "$work/jalv.log" || missing+=("$id")
done
[ ${#missing[@]} -eq 0 ] || fail "jalv shows no control for: ${missing[*]}"
! grep -qiE "unknown value type|ignored" "$work/jalv.log" || fail "jalv ignored parameters"
echo "jalv lists all ${#ids[@]} parameters of $uri under their IDs: ${ids[*]}"
exit 0
