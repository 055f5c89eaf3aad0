#!/usr/bin/env bash
# Saves MoteKiln2 in an Ardour session and reopens it, all headless (ardour7-lua on Ardour's dummy backend),
# as a VST3 or as an LV2: the bundle's extension says which.
#
# Usage: session_roundtrip.sh PATH/MoteKiln2.vst3|PATH/MoteKiln2.lv2 [TEST_SIGNAL.wav] [SOURCE_AUDIO_FILE]
#
#   1. ardour7-lua creates a session with one stereo track and a take as long as the test signal, inserts
#      MoteKiln2 and sets grain length 500 ms, dry/wet 60 %, 4 voices and the Expodec window through Ardour
#      (the VST3's parameters, or the LV2's parameters, which Ardour shows as plug-in properties), then
#      saves. Ardour's Lua API cannot import a file, so the take is recorded from the dummy backend and its
#      audio files are then replaced by the test signal.
#   2. The source audio file and a preset name go into the plug-in's saved state, where the plug-in keeps
#      the file it has loaded and its current preset: the VST3's inside the session file, the LV2's in the
#      state file Ardour keeps beside it. (Loading a .vstpreset into the plug-in from Lua deadlocks Ardour
#      7.3, and Lua cannot load a file into the plug-in, so the state is written directly.)
#   3. ardour7-export renders the session (first render).
#   4. A second ardour7-lua process loads the session, checks that the plug-in came back (and, for the VST3,
#      that Ardour shows the values), and saves again; the plug-in's own saved state must hold the same
#      values, the source path and the preset name.
#   5. ardour7-export renders the re-saved session (second render).
#   6. Both renders must be finite, at most full scale, hold a wet part that is not the dry input, keep the
#      dry part at the restored mix, and (with the generated source) carry the source file's tone.
#
# Without TEST_SIGNAL a 3 s stereo 440/660 Hz signal is generated, without SOURCE_AUDIO_FILE a 4 kHz tone.
# Exit status: 0 passed, 1 failed (last line says why), 77 skipped (no headless Ardour).
# MOTEKILN2_KEEP_WORK=1 keeps the scratch folder for a look afterwards.
set -u

if ! command -v ardour7-lua >/dev/null 2>&1; then
    echo "Ardour headless (ardour7-lua) not found: skipping"
    exit 77
fi

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
lua_script="$here/session_roundtrip.lua"
scanner=/usr/lib/ardour7/ardour-vst3-scanner
session_name=roundtrip
source_tone=4000

fail() {
    echo "FAIL: $*"
    exit 1
}

[ $# -ge 1 ] && [ $# -le 3 ] ||
    fail "usage: $0 PATH/MoteKiln2.vst3|PATH/MoteKiln2.lv2 [TEST_SIGNAL.wav] [SOURCE_AUDIO_FILE]"
bundle=${1%/}
signal=${2:-}
source_file=${3:-}

case $bundle in
*.vst3) format=VST3 ;;
*.lv2) format=LV2 ;;
*) fail "$bundle is neither a .vst3 nor a .lv2 bundle" ;;
esac
[ -d "$bundle" ] || fail "no $format bundle at $bundle"
[ -f "$lua_script" ] || fail "missing $lua_script"
[ -z "$signal" ] || [ -f "$signal" ] || fail "no test signal at $signal"
[ -z "$source_file" ] || [ -f "$source_file" ] || fail "no source audio file at $source_file"
for tool in ardour7-export sox soxi python3; do
    command -v "$tool" >/dev/null 2>&1 || fail "$tool is not installed"
done
[ "$format" = LV2 ] || [ -x "$scanner" ] || fail "Ardour's VST3 scanner ($scanner) is not installed"

work=$(mktemp -d "${TMPDIR:-/tmp}/motekiln2-ardour.XXXXXX") || fail "cannot create a scratch folder"
cleanup() {
    if [ "${MOTEKILN2_KEEP_WORK:-0}" = 1 ]; then
        echo "scratch folder kept: $work"
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT

# A scratch home: Ardour's configuration, its plug-in cache and the plug-in folders all live in it.
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
# Ardour looks in ~/.vst3 and ~/.lv2 by default; a VST3_PATH or LV2_PATH from the caller's environment could
# send it elsewhere.
unset VST3_PATH LV2_PATH ARDOUR_CONFIG_PATH ARDOUR_DATA_PATH ARDOUR_DLL_PATH
mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"

started=$SECONDS
step() { printf '\n== [%3ds] %s\n' $((SECONDS - started)) "$*"; }

# Runs one Ardour program with a time limit, its output logged; on failure shows the log's end and stops.
# The limit leaves room for a loaded machine. Ardour itself now and then dies of a signal in its export
# under load (seen: "double free or corruption" in ardour7-export); such a crash is run once more, and a
# second one fails the test like any other failure.
run_ardour() {
    local label=$1 log="$work/$1.log"
    shift
    timeout -k 10 150 "$@" >"$log" 2>&1
    local status=$?
    if [ $status -ge 128 ] && [ $status -ne 137 ]; then
        echo "  ($label: Ardour died of signal $((status - 128)); running it once more)"
        timeout -k 10 150 "$@" >"$log" 2>&1
        status=$?
    fi
    grep -E '^  \[ardour\]|^FAIL:' "$log"
    if [ $status -ne 0 ]; then
        echo "---- last lines of $label output ----"
        grep -vE '^  \[ardour\]' "$log" | tail -n 15
        local reason
        reason=$(grep -m1 '^FAIL:' "$log" | sed 's/^FAIL: //')
        case $status in
        124 | 137) fail "$label: timed out" ;;
        *) fail "$label: ${reason:-exited with status $status}" ;;
        esac
    fi
}

# What Ardour's Lua cannot do (the plug-in's saved state inside the session, the audio checks) is in Python.
helper="$here/roundtrip_helper.py"

# Runs a helper command; on failure the helper's last FAIL line is the reason.
check() {
    local out
    out=$(python3 "$helper" "$@")
    local status=$?
    [ -z "$out" ] || echo "$out"
    [ $status -eq 0 ] || fail "$(echo "$out" | grep '^FAIL:' | tail -n 1 | sed 's/^FAIL: //')"
}

if [ "$format" = VST3 ]; then
    step "Plug-in: copying $bundle and running Ardour's VST3 scanner"
    # Timestamps kept: Ardour trusts the scanner's cache entry only if it is newer than the plug-in's module.
    cp -R --preserve=timestamps "$bundle" "$HOME/.vst3/MoteKiln2.vst3" || fail "cannot copy the bundle"
    LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 "$scanner" -f -q "$HOME/.vst3/MoteKiln2.vst3" >"$work/scan.log" 2>&1 ||
        { cat "$work/scan.log"; fail "Ardour's VST3 scanner rejected the bundle"; }
    ls "$XDG_CACHE_HOME"/ardour7/vst/*.v3i >/dev/null 2>&1 || fail "the VST3 scanner wrote no cache entry"
    echo "    scanned into $(ls "$XDG_CACHE_HOME"/ardour7/vst/*.v3i)"
else
    # Ardour reads LV2 bundles with lilv when it starts; there is no scan to run.
    step "Plug-in: copying $bundle into ~/.lv2"
    cp -R "$bundle" "$HOME/.lv2/MoteKiln2.lv2" || fail "cannot copy the bundle"
fi

step "Test signals"
if [ -z "$signal" ]; then
    signal="$work/test-signal.wav"
    sox -n -r 48000 -c 2 -b 24 "$signal" synth 3 sine 440 sine 660 vol 0.5 || fail "sox could not make a test signal"
fi
channels=$(soxi -c "$signal") || fail "cannot read $signal"
duration=$(soxi -D "$signal") || fail "cannot read $signal"
seconds=$(python3 -c "print(min(20.0, float('$duration')))")
echo "    test signal: $signal ($channels channel(s), ${duration} s, using up to ${seconds} s)"
if [ -z "$source_file" ]; then
    source_file="$work/source-tone.wav"
    sox -n -r 48000 -c 1 -b 24 "$source_file" synth 4 sine $source_tone vol 0.5 || fail "sox could not make a source file"
    tone=$source_tone
else
    cp "$source_file" "$work/source-${source_file##*/}" || fail "cannot copy $source_file"
    source_file="$work/source-${source_file##*/}"
    tone=""
fi
echo "    source audio file for the plug-in: $source_file"

sessions="$work/sessions"
mkdir -p "$sessions"
session="$sessions/$session_name"

step "First Ardour process: new session, stereo track, take, the $format MoteKiln2 and four values, save"
record=$(python3 -c "print(round(float('$seconds') + 0.5, 2))")
run_ardour create ardour7-lua "$lua_script" create "$session" "$session_name" "$record" "$format"
[ -f "$session/$session_name.ardour" ] || fail "Ardour saved no session file"

step "Putting the test signal into the recorded take"
left=$(ls "$session"/interchange/*/audiofiles/*%L.wav 2>/dev/null)
right=$(ls "$session"/interchange/*/audiofiles/*%R.wav 2>/dev/null)
[ "$(echo "$left" | grep -c .)" = 1 ] && [ "$(echo "$right" | grep -c .)" = 1 ] ||
    fail "expected one left and one right take file, found: $left $right"
frames=$(soxi -s "$left" 2>/dev/null) || fail "cannot read the recorded take"
right_channel=2
[ "$channels" -ge 2 ] || right_channel=1
for pair in "$left:1" "$right:$right_channel"; do
    file=${pair%:*}
    sox "$signal" -e floating-point -b 32 -r 48000 "$work/take.wav" remix "${pair##*:}" pad 0 "${frames}s" \
        trim 0 "${frames}s" 2>"$work/sox.log" || { cat "$work/sox.log"; fail "sox could not write the take"; }
    mv "$work/take.wav" "$file"
done
sox -M "$left" "$right" "$work/dry.wav" 2>/dev/null || fail "sox could not make the dry reference"
echo "    $frames frames per channel: ${left##*/}, ${right##*/}"

expect_values=(grainLen=500 dryWet=60 voices=4 windowType=3)
check check-state "$format" "$session/$session_name.ardour" MoteKiln2 "${expect_values[@]}"

step "Source audio file and preset name into the plug-in's saved state"
check set-source "$format" "$session/$session_name.ardour" MoteKiln2 "$source_file"
check check-state "$format" "$session/$session_name.ardour" MoteKiln2 "path=$source_file" "presetName=Round Trip"

# Renders are 32-bit float, so that the file format clips nothing and the peak check means something.
step "First render (ardour7-export)"
run_ardour render1 ardour7-export -b float -o "$work/render1.wav" "$session" "$session_name"
[ -f "$work/render1.wav" ] || fail "the first render wrote no file"

step "Second Ardour process: reload, check the plug-in and its values, save again"
run_ardour reopen ardour7-lua "$lua_script" reopen "$session" "$session_name" "$format"
check check-state "$format" "$session/$session_name.ardour" MoteKiln2 "${expect_values[@]}" "path=$source_file" \
    "presetName=Round Trip" "presetFolder=User"

step "Second render (ardour7-export) of the re-saved session"
run_ardour render2 ardour7-export -b float -o "$work/render2.wav" "$session" "$session_name"
[ -f "$work/render2.wav" ] || fail "the second render wrote no file"

step "Checking the renders against the dry signal"
# Dry/wet 60 % leaves the dry part well inside 0.2..0.8 under any usual mix law (0 at the default 100 %).
for render in render1 render2; do
    echo "  $render:"
    sox --i "$work/$render.wav" 2>/dev/null | grep -E 'Channels|Sample Rate|Duration|Encoding' | sed 's/^/    /'
    check check-render "$work/dry.wav" "$work/$render.wav" 0.2:0.8 $tone
done
echo "  render1 against render2:"
check check-alike "$work/dry.wav" "$work/render1.wav" "$work/render2.wav" $tone

step "Passed: the $format MoteKiln2 came back from the saved Ardour session with its values, source file and preset"
exit 0
