#!/usr/bin/env bash
# Makes the recordings of the sample listening items in items/<base>/<base>.wav: English
# dialogues spoken by two espeak-ng voices and joined with sox. The question texts and answer
# keys beside them are written by hand. The recordings are committed, so the build needs neither
# tool. Format: mono, 8 kHz, 8-bit PCM WAV, as the prompt sounds.
set -euo pipefail
cd "$(dirname "$0")/items"
for tool in espeak-ng sox; do
  command -v "$tool" >/dev/null || { echo "make_dialogues.sh: $tool is missing" >&2; exit 1; }
done

speed=155
declare -A voices=([W]="en-gb+f3" [M]="en-us+m3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# dialogue <base> <speaker>:<line>...: speaks each line in its speaker's voice, with a short pause
# between turns, and writes items/<base>/<base>.wav.
dialogue() {
  local base=$1 turn=0 parts=()
  shift
  for line in "$@"; do
    turn=$((turn + 1))
    espeak-ng -v "${voices[${line%%:*}]}" -s "$speed" -w "$work/raw.wav" "${line#*:}"
    sox "$work/raw.wav" -r 8000 -c 1 "$work/$turn.wav" \
      silence 1 0.05 0.5% reverse silence 1 0.05 0.5% reverse pad 0 0.35
    parts+=("$work/$turn.wav")
  done
  mkdir -p "$base"
  sox "${parts[@]}" -b 8 -e unsigned-integer "$work/joined.wav" norm -1 pad 0.2 0.3
  # An even number of samples: GStreamer's WAV reader refuses a data chunk of odd size.
  if [ $(($(soxi -s "$work/joined.wav") % 2)) -eq 1 ]; then
    sox "$work/joined.wav" "$base/$base.wav" pad 0 1s
  else
    mv "$work/joined.wav" "$base/$base.wav"
  fi
  rm -f "$work"/*.wav
}

dialogue short1 \
  "W:Excuse me, when does the library close today?" \
  "M:At six. It closes early on Fridays."
dialogue short2 \
  "M:Would you like some coffee, Lucy?" \
  "W:No, thanks. I'd like a cup of tea."
dialogue short3 \
  "W:Did you come to school by bike, Tom?" \
  "M:No, I took the bus today."
dialogue long1 \
  "M:Sunshine Hotel. Can I help you?" \
  "W:I'd like a double room for two nights, please." \
  "M:Certainly. That's eighty dollars a night."
dialogue long2 \
  "W:What will you do this weekend, Jack?" \
  "M:I'll visit my grandparents on Saturday. My dad will drive us there." \
  "W:What will you do there?" \
  "M:We'll pick apples on their farm."
