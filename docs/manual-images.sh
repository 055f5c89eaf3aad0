#!/usr/bin/env bash
# Cuts the manual's pictures (docs/manual/images/) out of docs/editor.png and docs/musical-controls.png.
# Run it after `./run screenshots` has made those two again. Needs ImageMagick (in ./run's package list).
set -euo pipefail
cd "$(dirname "$0")"

out=manual/images
mkdir -p "$out"
im=convert
[ -x /usr/bin/convert-im6.q16 ] && im=/usr/bin/convert-im6.q16

cut () { # source geometry name
    "$im" "$1" -crop "$2" +repage -strip "$out/$3.png"
}

cp editor.png "$out/editor.png"

# The editor is 960 x 570: a 30-pixel header, the waveform panel below it, then five sections 186 pixels
# wide, 5 apart, from y = 210.
cut editor.png 960x31+0+0 preset-bar
cut editor.png 960x178+0+29 waveform
names=(position grain scatter lfo output)
for i in 0 1 2 3 4; do
    cut editor.png "190x346+$((191 * i + 3))+208" "section-${names[$i]}"
done

# The spectrograms: three rows of two, split where each row's captions end.
cut musical-controls.png 1248x340+0+0 spectrogram-scale
cut musical-controls.png 1248x258+0+340 spectrogram-density
cut musical-controls.png 1248x256+0+598 spectrogram-feedback

ls -l "$out"
