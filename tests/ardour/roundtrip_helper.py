"""Helpers for the Ardour session round trips (session_roundtrip.sh) that Ardour's Lua cannot do: the
plug-in's saved state inside a session, as the VST3 and the LV2 keep it, and the checks of the renders.

    roundtrip_helper.py set-source FORMAT SESSION_FILE PLUGIN AUDIO_FILE
    roundtrip_helper.py check-state FORMAT SESSION_FILE PLUGIN KEY=VALUE...
    roundtrip_helper.py check-render DRY.wav RENDER.wav LOW:HIGH [TONE_HZ]
    roundtrip_helper.py check-alike DRY.wav RENDER1.wav RENDER2.wav [TONE_HZ]

FORMAT is VST3 or LV2. Lines starting with "FAIL:" say what is wrong; the exit status is then 1.
"""
import base64
import math
import os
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


def vst3_state(session_file, plugin):
    """(state tree, writer): writer(tree) puts a changed tree back into the session file."""
    text = open(session_file, encoding="utf-8").read()
    tree, trailer, (begin, end), class_id, chunks = component_state(text, plugin)

    def write(changed):
        comp = write_tree(changed) + trailer
        new_chunks = [(ident, comp if ident == b"Comp" else data) for ident, data in chunks]
        image = base64.b64encode(join_preset(class_id, new_chunks)).decode("ascii")
        open(session_file, "w", encoding="utf-8").write(text[:begin] + image + text[end:])

    return tree, write


# The framework's own text encoding of a memory block, which its LV2 wrapper stores the state in: the size in
# bytes, a dot, then six bits per character, least significant first, from this alphabet.
JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_base64_decode(text):
    size, _, chars = text.partition(".")
    size = int(size)
    bits = 0
    for i, c in enumerate(chars):
        index = JUCE_BASE64.find(c)
        if index < 0:
            raise ValueError("the LV2 state holds a character outside the framework's encoding")
        bits |= index << (6 * i)
    return (bits & ((1 << (8 * size)) - 1)).to_bytes(size, "little")


def juce_base64_encode(data):
    bits = int.from_bytes(data, "little")
    chars = (len(data) * 8 + 5) // 6
    return "%d.%s" % (len(data), "".join(JUCE_BASE64[(bits >> (6 * i)) & 63] for i in range(chars)))


def lv2_state_file(session_file, plugin):
    """Ardour keeps an LV2's state in plugins/<processor id>/<state-dir>/state.ttl beside the session file."""
    text = open(session_file, encoding="utf-8").read()
    match = re.search(r'<Processor id="(\d+)" name="%s"[^>]*type="lv2"' % re.escape(plugin), text)
    if match is None:
        raise ValueError("no LV2 %s processor in the session file" % plugin)
    end = text.find("</Processor>", match.end())
    state_dir = re.compile(r'<lv2 [^>]*state-dir="([^"]+)"').search(text, match.end(), end)
    if state_dir is None:
        raise ValueError("the %s processor has no saved LV2 state" % plugin)
    folder = os.path.dirname(os.path.abspath(session_file))
    return os.path.join(folder, "plugins", match.group(1), state_dir.group(1), "state.ttl")


def lv2_state(session_file, plugin):
    path = lv2_state_file(session_file, plugin)
    text = open(path, encoding="utf-8").read()
    match = re.search(r':StateString> "([^"]*)"', text)
    if match is None:
        raise ValueError("%s holds no state string of the plug-in" % path)
    data = juce_base64_decode(match.group(1))
    tree, used = read_tree(data)
    trailer = data[used:]

    def write(changed):
        encoded = juce_base64_encode(write_tree(changed) + trailer)
        open(path, "w", encoding="utf-8").write(text[:match.start(1)] + encoded + text[match.end(1):])

    return tree, write


def plugin_state(fmt, session_file, plugin):
    if fmt == "VST3":
        return vst3_state(session_file, plugin)
    if fmt == "LV2":
        return lv2_state(session_file, plugin)
    raise ValueError("unknown plug-in format " + fmt)


def set_source(fmt, session_file, plugin, path):
    """Puts an audio file into the plug-in's saved state, as if it had been loaded before the save."""
    tree, write = plugin_state(fmt, session_file, plugin)
    if tree[0] != "File":
        raise ValueError("unexpected state root '%s'" % tree[0])
    # As if the file had been loaded and a preset saved before the session was: both come back on reopening.
    text_value = lambda value: b"\x05" + value.encode("utf-8") + b"\0"
    own = {"path": path, "presetName": "Round Trip", "presetFolder": "User"}
    tree[1] = [[key, text_value(value)] for key, value in own.items()] + [p for p in tree[1] if p[0] not in own]
    write(tree)


def check_state(fmt, session_file, plugin, expected):
    """expected: id=value (a number) or path=TEXT; prints what the plug-in saved and returns the mismatches."""
    tree = plugin_state(fmt, session_file, plugin)[0]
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


def measure(dry, rate, out, tone):
    """Peak, rms, dry part (gain of the dry input in the render), wet share and source tone level of a render,
    or a problem (text) if it cannot be measured."""
    if len(out) != len(dry):
        return "the render has %d channels, the dry signal %d" % (len(out), len(dry))
    frames = min(len(out[0]), len(dry[0]))
    if frames < rate:
        return "the render is only %d frames long" % frames
    peak = 0.0
    for channel in out:
        for x in channel:
            if not math.isfinite(x):
                return "the render holds NaN or infinite samples"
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
    m = {"peak": peak, "rms": math.sqrt(energy / ((last - first) * len(out)))}
    # The render split into a scaled copy of the dry input and what is left: the wet part.
    m["gain"] = dot / dry_energy if dry_energy > 0 else 0.0
    residual = max(0.0, energy - 2 * m["gain"] * dot + m["gain"] * m["gain"] * dry_energy)
    m["wet"] = math.sqrt(residual / energy) if energy > 0 else 0.0
    if tone:
        m["tone"] = max(tone_amplitude(ch[first:last], tone, rate) for ch in out)
        m["dry_tone"] = max(tone_amplitude(ch[first:last], tone, rate) for ch in dry)
    return m


def check_render(dry_path, out_path, dry_gain_range, tone):
    _, dry = read_wav(dry_path)
    rate, out = read_wav(out_path)
    m = measure(dry, rate, out, tone)
    if isinstance(m, str):
        return [m]
    peak, rms, gain, wet = m["peak"], m["rms"], m["gain"], m["wet"]
    line = "peak %.4f, rms %.4f, dry part x%.3f, wet part %.1f%% of the render" % (peak, rms, gain, 100 * wet)

    problems = []
    if tone:
        level, dry_level = m["tone"], m["dry_tone"]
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


def check_alike(dry_path, first_path, second_path, tone):
    """The render of the reopened session has the character of the first: the same dry part, and level and
    source tone within what the grains' random draws (not repeated between processes) move them."""
    _, dry = read_wav(dry_path)
    rate, first = read_wav(first_path)
    _, second = read_wav(second_path)
    a, b = measure(dry, rate, first, tone), measure(dry, rate, second, tone)
    for m in (a, b):
        if isinstance(m, str):
            return [m]
    ratio = lambda x, y: x / y if y > 0 else float("inf")
    print("    dry part x%.3f and x%.3f, rms ratio %.3f%s" % (
        a["gain"], b["gain"], ratio(b["rms"], a["rms"]),
        ", source tone ratio %.3f" % ratio(b["tone"], a["tone"]) if tone else ""))
    problems = []
    if abs(a["gain"] - b["gain"]) > 0.05:
        problems.append("the dry part moved from x%.3f to x%.3f" % (a["gain"], b["gain"]))
    if not 0.67 <= ratio(b["rms"], a["rms"]) <= 1.5:
        problems.append("the level moved from rms %.4f to %.4f" % (a["rms"], b["rms"]))
    if tone and not 0.5 <= ratio(b["tone"], a["tone"]) <= 2.0:
        problems.append("the source tone moved from %.4f to %.4f" % (a["tone"], b["tone"]))
    return problems


def main(argv):
    command, args = argv[1], argv[2:]
    if command == "set-source":
        set_source(*args)
        return 0
    if command == "check-state":
        problems = check_state(args[0], args[1], args[2], args[3:])
    elif command == "check-alike":
        problems = check_alike(args[0], args[1], args[2], float(args[3]) if len(args) > 3 else None)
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
