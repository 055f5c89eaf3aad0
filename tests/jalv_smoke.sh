#!/usr/bin/env bash
# Runs the LV2 in jalv, a real LV2 host, on a private JACK server with the dummy driver, and checks
# that it loads, runs audio for a few seconds and is still alive. Usage: jalv_smoke.sh LV2_DIR URI
set -u
lv2dir=$1
uri=$2
work=$(mktemp -d)
server="motekiln2-test-$$"
export JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER=$server

jackd -n "$server" -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
jack=$!
sleep 2

LV2_PATH="$lv2dir" HOME="$work" jalv "$uri" < <(sleep 6) >"$work/jalv.log" 2>&1 &
host=$!
sleep 4

alive=0
kill -0 "$host" 2>/dev/null && alive=1
kill "$host" 2>/dev/null
sleep 0.5
kill "$jack" 2>/dev/null
wait 2>/dev/null

if [ "$alive" = 1 ] && grep -q "Plugin: *$uri" "$work/jalv.log"; then
    echo "jalv ran $uri"
    rm -rf "$work"
    exit 0
fi

echo "jalv did not run $uri"
cat "$work/jalv.log" "$work/jackd.log"
rm -rf "$work"
exit 1
