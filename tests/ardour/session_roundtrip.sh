#!/usr/bin/env bash
# Saves MoteKiln2 in an Ardour session and reopens it, all headless (ardour7-lua on Ardour's dummy backend).
#
# Usage: session_roundtrip.sh PATH/MoteKiln2.vst3 [TEST_SIGNAL.wav] [SOURCE_AUDIO_FILE]
#
#   1. ardour7-lua creates a session with one stereo track and a take as long as the test signal, inserts
#      MoteKiln2 and sets grain length 500 ms, dry/wet 60 % and 4 voices through Ardour, then saves.
#      Ardour's Lua API cannot import a file, so the take is recorded from the dummy backend and its audio
#      files are then replaced by the test signal.
#   2. The source audio file goes into the plug-in's saved state, where the plug-in keeps the file it has
#      loaded. (Loading a .vstpreset into the plug-in from Lua deadlocks Ardour 7.3, so the state is
#      written into the session file directly.)
#   3. ardour7-export renders the session (first render).
#   4. A second ardour7-lua process loads the session, checks that the plug-in and the three values came
#      back, and saves again; the plug-in's own saved state must hold the same values and the source path.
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

[ $# -ge 1 ] && [ $# -le 3 ] || fail "usage: $0 PATH/MoteKiln2.vst3 [TEST_SIGNAL.wav] [SOURCE_AUDIO_FILE]"
bundle=${1%/}
signal=${2:-}
source_file=${3:-}

[ -d "$bundle" ] || fail "no VST3 bundle at $bundle"
[ -f "$lua_script" ] || fail "missing $lua_script"
[ -z "$signal" ] || [ -f "$signal" ] || fail "no test signal at $signal"
[ -z "$source_file" ] || [ -f "$source_file" ] || fail "no source audio file at $source_file"
for tool in ardour7-export sox soxi python3; do
    command -v "$tool" >/dev/null 2>&1 || fail "$tool is not installed"
done
[ -x "$scanner" ] || fail "Ardour's VST3 scanner ($scanner) is not installed"

work=$(mktemp -d "${TMPDIR:-/tmp}/motekiln2-ardour.XXXXXX") || fail "cannot create a scratch folder"
cleanup() {
    if [ "${MOTEKILN2_KEEP_WORK:-0}" = 1 ]; then
        echo "scratch folder kept: $work"
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT

# A scratch home: Ardour's configuration, its plug-in cache and the VST3 folder all live in it.
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
# Ardour looks in ~/.vst3 by default; a VST3_PATH from the caller's environment could send it elsewhere.
unset VST3_PATH ARDOUR_CONFIG_PATH ARDOUR_DATA_PATH ARDOUR_DLL_PATH
mkdir -p "$HOME/.vst3" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"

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

# Helpers that Ardour's Lua cannot do: the plug-in's saved state inside the session file, and audio checks.
helper="$work/roundtrip_helper.py"
cat >"$helper" <<'PYTHON'
import base64
import math
import re
import struct
import sys
from array import array


# The framework's binary value-tree stream, which is what the plug-in writes as its state.
def read_cint(data, pos):
    head = data[pos]
    count = head & 0x7F
    value = int.from_bytes(data[pos + 1:pos + 1 + count], "little")
    return (-value if head & 0x80 else value), pos + 1 + count


def write_cint(value):
    magnitude, body = abs(value), b""
    while magnitude:
        body += bytes([magnitude & 0xFF])
        magnitude >>= 8
    return bytes([len(body) | (0x80 if value < 0 else 0)]) + body


def read_name(data, pos):
    end = data.index(0, pos)
    return data[pos:end].decode("utf-8"), end + 1


def read_tree(data, pos=0):
    """([type, [[name, raw value], ...], [children]], next position); values stay raw (marker + payload)."""
    kind, pos = read_name(data, pos)
    count, pos = read_cint(data, pos)
    props = []
    for _ in range(count):
        name, pos = read_name(data, pos)
        size, pos = read_cint(data, pos)
        props.append([name, data[pos:pos + size]])
        pos += size
    count, pos = read_cint(data, pos)
    children = []
    for _ in range(count):
        child, pos = read_tree(data, pos)
        children.append(child)
    return [kind, props, children], pos


def write_tree(tree):
    kind, props, children = tree
    out = kind.encode("utf-8") + b"\0" + write_cint(len(props))
    for name, raw in props:
        out += name.encode("utf-8") + b"\0" + write_cint(len(raw)) + raw
    out += write_cint(len(children))
    for child in children:
        out += write_tree(child)
    return out


def decode_value(raw):
    if not raw:
        return None
    marker, payload = raw[0], raw[1:]
    if marker == 1:
        return struct.unpack("<i", payload)[0]
    if marker in (2, 3):
        return marker == 2
    if marker == 4:
        return struct.unpack("<d", payload)[0]
    if marker == 5:
        return payload.rstrip(b"\0").decode("utf-8")
    if marker == 6:
        return struct.unpack("<q", payload)[0]
    return raw


# Ardour keeps a VST3 plug-in's state as a base64 .vstpreset image in the processor's <chunk>.
def split_preset(image):
    if image[:4] != b"VST3":
        raise ValueError("the saved chunk is not a VST3 preset image")
    list_at = struct.unpack("<q", image[40:48])[0]
    if image[list_at:list_at + 4] != b"List":
        raise ValueError("the saved chunk has no chunk list")
    count = struct.unpack("<i", image[list_at + 4:list_at + 8])[0]
    chunks = []
    for i in range(count):
        entry = image[list_at + 8 + 20 * i:list_at + 28 + 20 * i]
        offset, size = struct.unpack("<qq", entry[4:])
        chunks.append((entry[:4], image[offset:offset + size]))
    return image[8:40], chunks


def join_preset(class_id, chunks):
    body, entries = b"", b""
    for ident, data in chunks:
        entries += ident + struct.pack("<qq", 48 + len(body), len(data))
        body += data
    head = b"VST3" + struct.pack("<i", 1) + class_id + struct.pack("<q", 48 + len(body))
    return head + body + b"List" + struct.pack("<i", len(chunks)) + entries


def component_state(text, plugin):
    start = text.find('name="%s"' % plugin)
    if start < 0:
        raise ValueError("no %s processor in the session file" % plugin)
    match = re.compile(r"<chunk>([^<]*)</chunk>").search(text, start)
    if match is None or text.find("</Processor>", start) < match.start():
        raise ValueError("the %s processor has no saved state" % plugin)
    class_id, chunks = split_preset(base64.b64decode(match.group(1)))
    for ident, data in chunks:
        if ident == b"Comp":
            tree, used = read_tree(data)
            return tree, data[used:], match.span(1), class_id, chunks
    raise ValueError("the saved state holds no component state")


def set_source(session_file, plugin, path):
    """Puts an audio file into the plug-in's saved state, as if it had been loaded before the save."""
    text = open(session_file, encoding="utf-8").read()
    tree, trailer, (begin, end), class_id, chunks = component_state(text, plugin)
    if tree[0] != "File":
        raise ValueError("unexpected state root '%s'" % tree[0])
    # As if the file had been loaded and a preset saved before the session was: both come back on reopening.
    text_value = lambda value: b"\x05" + value.encode("utf-8") + b"\0"
    own = {"path": path, "presetName": "Round Trip", "presetFolder": "User"}
    tree[1] = [[key, text_value(value)] for key, value in own.items()] + [p for p in tree[1] if p[0] not in own]
    comp = write_tree(tree) + trailer
    chunks = [(ident, comp if ident == b"Comp" else data) for ident, data in chunks]
    image = base64.b64encode(join_preset(class_id, chunks)).decode("ascii")
    open(session_file, "w", encoding="utf-8").write(text[:begin] + image + text[end:])


def check_state(session_file, plugin, expected):
    """expected: id=value (a number) or path=TEXT; prints what the plug-in saved and returns the mismatches."""
    text = open(session_file, encoding="utf-8").read()
    tree = component_state(text, plugin)[0]
    values = {name: decode_value(raw) for name, raw in tree[1]}

    def walk(node):
        for child in node[2]:
            props = {name: decode_value(raw) for name, raw in child[1]}
            if child[0] == "PARAM" and "id" in props:
                values[str(props["id"])] = props.get("value")
            walk(child)

    walk(tree)
    problems, shown = [], []
    for item in expected:
        key, want = item.split("=", 1)
        got = values.get(key)
        shown.append("%s=%s" % (key, got))
        if key in ("path", "presetName", "presetFolder"):
            ok = got == want
        else:
            ok = isinstance(got, (int, float)) and abs(got - float(want)) <= 1e-3 * max(1.0, abs(float(want)))
        if not ok:
            problems.append("the plug-in saved %s=%s, expected %s" % (key, got, want))
    print("    plug-in's saved state: " + ", ".join(shown))
    return problems


def read_wav(path):
    """(rate, [channels as float arrays]) for PCM 16/24/32-bit and float 32/64-bit WAV files."""
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("%s is not a WAV file" % path)
    pos, fmt, frames = 12, None, None
    while pos + 8 <= len(data):
        ident, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if ident == b"fmt ":
            tag, channels, rate = struct.unpack("<HHI", body[:8])
            bits = struct.unpack("<H", body[14:16])[0]
            if tag == 0xFFFE:
                tag = struct.unpack("<H", body[24:26])[0]
            fmt = (tag, channels, rate, bits)
        elif ident == b"data":
            frames = body
        pos += 8 + size + (size & 1)
    if fmt is None or frames is None:
        raise ValueError("%s has no fmt or data chunk" % path)
    tag, channels, rate, bits = fmt
    width = bits // 8
    count = len(frames) // width
    if tag == 3 and bits in (32, 64):
        samples = array("f" if bits == 32 else "d", frames[:count * width])
        if sys.byteorder != "little":
            samples.byteswap()
    elif tag == 1 and bits in (16, 24, 32):
        scale = float(1 << (bits - 1))
        samples = array("d", (int.from_bytes(frames[i:i + width], "little", signed=True) / scale
                              for i in range(0, count * width, width)))
    else:
        raise ValueError("%s: unsupported WAV format %d, %d bits" % (path, tag, bits))
    return rate, [samples[c::channels] for c in range(channels)]


def tone_amplitude(samples, frequency, rate):
    """Amplitude of one sinusoid, from the correlation with a sine and a cosine."""
    step = 2.0 * math.pi * frequency / rate
    c = s = 0.0
    for n, x in enumerate(samples):
        c += x * math.cos(step * n)
        s += x * math.sin(step * n)
    return 2.0 * math.hypot(c, s) / max(1, len(samples))


def check_render(dry_path, out_path, dry_gain_range, tone):
    _, dry = read_wav(dry_path)
    rate, out = read_wav(out_path)
    if len(out) != len(dry):
        return ["the render has %d channels, the dry signal %d" % (len(out), len(dry))]
    frames = min(len(out[0]), len(dry[0]))
    if frames < rate:
        return ["the render is only %d frames long" % frames]
    peak = 0.0
    for channel in out:
        for x in channel:
            if not math.isfinite(x):
                return ["the render holds NaN or infinite samples"]
            peak = max(peak, abs(x))

    # Compared from a quarter second in, where parameter smoothing has settled, to just before the
    # region's fade-out.
    first, last = rate // 4, frames - rate // 20
    energy = dot = dry_energy = 0.0
    for o_ch, d_ch in zip(out, dry):
        for i in range(first, last):
            o, d = o_ch[i], d_ch[i]
            energy += o * o
            dot += o * d
            dry_energy += d * d
    rms = math.sqrt(energy / ((last - first) * len(out)))
    # The render split into a scaled copy of the dry input and what is left: the wet part.
    gain = dot / dry_energy if dry_energy > 0 else 0.0
    residual = max(0.0, energy - 2 * gain * dot + gain * gain * dry_energy)
    wet = math.sqrt(residual / energy) if energy > 0 else 0.0
    line = "peak %.4f, rms %.4f, dry part x%.3f, wet part %.1f%% of the render" % (peak, rms, gain, 100 * wet)

    problems = []
    if tone:
        level = max(tone_amplitude(ch[first:last], tone, rate) for ch in out)
        dry_level = max(tone_amplitude(ch[first:last], tone, rate) for ch in dry)
        line += ", source tone (%g Hz) %.4f, in the dry signal %.4f" % (tone, level, dry_level)
        if level < 0.005 or level < 10 * dry_level:
            problems.append("the source file's %g Hz tone is not in the render (%.4f)" % (tone, level))
    print("    " + line)
    if peak > 1.0:
        problems.append("peak %.4f is above full scale" % peak)
    if rms < 1e-4:
        problems.append("the render is silent (rms %.6f)" % rms)
    if wet < 0.05:
        problems.append("the render is the dry input scaled by %.3f, with no wet signal" % gain)
    low, high = dry_gain_range
    if not low <= gain <= high:
        problems.append("the dry part is x%.3f, outside %.2f..%.2f for the saved dry/wet" % (gain, low, high))
    return problems


def main(argv):
    command, args = argv[1], argv[2:]
    if command == "set-source":
        set_source(*args)
        return 0
    if command == "check-state":
        problems = check_state(args[0], args[1], args[2:])
    elif command == "check-render":
        low, high = (float(x) for x in args[2].split(":"))
        problems = check_render(args[0], args[1], (low, high), float(args[3]) if len(args) > 3 else None)
    else:
        raise SystemExit("unknown command " + command)
    for problem in problems:
        print("FAIL: " + problem)
    return 1 if problems else 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except (ValueError, OSError, IndexError, struct.error) as error:
        print("FAIL: %s" % error)
        sys.exit(1)
PYTHON

# Runs a helper command; on failure the helper's last FAIL line is the reason.
check() {
    local out
    out=$(python3 "$helper" "$@")
    local status=$?
    [ -z "$out" ] || echo "$out"
    [ $status -eq 0 ] || fail "$(echo "$out" | grep '^FAIL:' | tail -n 1 | sed 's/^FAIL: //')"
}

step "Plug-in: copying $bundle and running Ardour's VST3 scanner"
# Timestamps kept: Ardour trusts the scanner's cache entry only if it is newer than the plug-in's module.
cp -R --preserve=timestamps "$bundle" "$HOME/.vst3/MoteKiln2.vst3" || fail "cannot copy the bundle"
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 "$scanner" -f -q "$HOME/.vst3/MoteKiln2.vst3" >"$work/scan.log" 2>&1 ||
    { cat "$work/scan.log"; fail "Ardour's VST3 scanner rejected the bundle"; }
ls "$XDG_CACHE_HOME"/ardour7/vst/*.v3i >/dev/null 2>&1 || fail "the VST3 scanner wrote no cache entry"
echo "    scanned into $(ls "$XDG_CACHE_HOME"/ardour7/vst/*.v3i)"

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

step "First Ardour process: new session, stereo track, take, MoteKiln2 and three values, save"
record=$(python3 -c "print(round(float('$seconds') + 0.5, 2))")
run_ardour create ardour7-lua "$lua_script" create "$session" "$session_name" "$record"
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

expect_values=(grainLen=500 dryWet=60 voices=4)
check check-state "$session/$session_name.ardour" MoteKiln2 "${expect_values[@]}"

step "Source audio file into the plug-in's saved state"
check set-source "$session/$session_name.ardour" MoteKiln2 "$source_file"
check check-state "$session/$session_name.ardour" MoteKiln2 "path=$source_file"

# Renders are 32-bit float, so that the file format clips nothing and the peak check means something.
step "First render (ardour7-export)"
run_ardour render1 ardour7-export -b float -o "$work/render1.wav" "$session" "$session_name"
[ -f "$work/render1.wav" ] || fail "the first render wrote no file"

step "Second Ardour process: reload, check the plug-in and its values, save again"
run_ardour reopen ardour7-lua "$lua_script" reopen "$session" "$session_name"
check check-state "$session/$session_name.ardour" MoteKiln2 "${expect_values[@]}" "path=$source_file" \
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

step "Passed: MoteKiln2 came back from the saved Ardour session with its values and source file"
exit 0
