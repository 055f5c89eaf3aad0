#!/usr/bin/env bash
# Runs the LV2 in jalv, a real LV2 host, on a private JACK server with the dummy driver: waits until the
# server and the plug-in's client are up (no fixed sleeps), feeds it a click track from jack_metro,
# records its output with jack_rec and checks that audio came out. The user's library holds one factory
# preset with some dry signal in it, which the plug-in starts on (with no file loaded and the defaults,
# fully wet, it is silent). Usage: jalv_smoke.sh LV2_DIR URI PRESET_FILE
set -u
lv2dir=$1
uri=$2
preset=$3
work=$(mktemp -d)
mkdir -p "$work/.config/Audio/Presets/Velkaro/MoteKiln2/Factory"
cp "$preset" "$work/.config/Audio/Presets/Velkaro/MoteKiln2/Factory/"
client="mk2test$$"
. "$(dirname "$0")/support/jack_dummy.sh"

pids=()
finish() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT
fail() {
    echo "jalv smoke test: $1"
    cat "$work"/*.log 2>/dev/null
    exit 1
}

start_jack_dummy "$work/jackd.log" || fail "the JACK server did not start"

LV2_PATH="$lv2dir" HOME="$work" stdbuf -oL jalv -x -n "$client" "$uri" < <(sleep 30) >"$work/jalv.log" 2>&1 &
pids+=($!)
wait_for sh -c "jack_lsp | grep -q '^$client:'" || fail "jalv's client did not appear"
wait_for grep -q "Plugin: *$uri" "$work/jalv.log" || fail "jalv did not load $uri"

mapfile -t inputs < <(jack_lsp -p "$client" | paste - - | awk '/input/ {print $1}')
mapfile -t outputs < <(jack_lsp -p "$client" | paste - - | awk '/output/ {print $1}')
[ ${#inputs[@]} -ge 1 ] && [ ${#outputs[@]} -ge 1 ] || fail "no audio ports on $client"

jack_metro -n metro -b 480 >"$work/metro.log" 2>&1 &
pids+=($!)
wait_for sh -c "jack_lsp | grep -q '^metro:'" || fail "jack_metro did not start"
metro=$(jack_lsp | grep '^metro:' | head -1)
for port in "${inputs[@]}"; do jack_connect "$metro" "$port" || fail "cannot connect $port"; done

jack_rec -f "$work/out.wav" -d 2 "${outputs[0]}" >"$work/rec.log" 2>&1 || fail "jack_rec failed"
kill -0 "${pids[1]}" 2>/dev/null || fail "jalv is gone"

peak=$(sox "$work/out.wav" -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}')
awk -v p="${peak:-0}" 'BEGIN { exit !(p > 0.01) }' || fail "no audio came out (peak ${peak:-none})"
echo "jalv ran $uri: the output's peak over 2 s was $peak"
exit 0
