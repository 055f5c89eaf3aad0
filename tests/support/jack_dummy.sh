# Sourced by the tests that run the LV2 in jalv: a private JACK server on the dummy driver (no sound card,
# no D-Bus device reservation, no server started behind the test's back) and a wait without fixed sleeps.
#
#   start_jack_dummy LOG   starts the server (named after the calling shell), exports what JACK clients need
#                          to find it, and waits until it answers; its process ID is appended to pids.
#   wait_for COMMAND...    runs COMMAND every 0.1 s until it succeeds, for up to 15 s.

wait_for() {
    for _ in $(seq 150); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

start_jack_dummy() {
    export JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER="motekiln2-test-$$"
    jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$1" 2>&1 &
    pids+=($!)
    wait_for jack_lsp
}
