#!/usr/bin/env bash
# Makes the test tool's five prompt sounds in sounds/: four spoken section instructions and
# closings (espeak-ng) and the signal tone between items (sox). Run it again after changing a text;
# the files are committed, so the build needs neither tool.
# Format: mono, 8 kHz, 8-bit PCM WAV, which every player reads and which keeps the files small, with
# an even number of samples: GStreamer's WAV reader refuses a data chunk of odd size.
set -euo pipefail
cd "$(dirname "$0")/sounds"
for tool in espeak-ng sox; do
  command -v "$tool" >/dev/null || { echo "make_prompts.sh: $tool is missing" >&2; exit 1; }
done

voice="en-gb+f3"   # a calm teacher's voice
speed=150          # words per minute: a little slower than conversation, for learners

# even_length <file>: adds one silent sample to a file with an odd number of samples.
even_length() {
  local padded
  if [ $(($(soxi -s "$1") % 2)) -eq 1 ]; then
    padded=$(mktemp --suffix=.wav)
    sox "$1" "$padded" pad 0 1s
    mv "$padded" "$1"
  fi
}

# speak <output> <text>: speaks the text, trims the silence around it, converts to the format.
speak() {
  local raw
  raw=$(mktemp --suffix=.wav)
  espeak-ng -v "$voice" -s "$speed" -w "$raw" "$2"
  sox "$raw" -r 8000 -c 1 -b 8 -e unsigned-integer "$1" \
    silence 1 0.05 0.5% reverse silence 1 0.05 0.5% reverse norm -1 pad 0.2 0.4
  rm -f "$raw"
  even_length "$1"
}

speak "第一节指示语.WAV" \
  "Section one. You will hear some short dialogues, each played once. Choose the best answer to each question."
speak "第一节结束语.WAV" "This is the end of section one."
speak "第二节指示语.WAV" \
  "Section two. You will hear some longer dialogues, each played twice. Choose the best answers to the questions."
speak "第二节结束语.WAV" "This is the end of the listening test. Please stop writing."

# The ding: two soft sine partials that fade out, like a school bell.
sox -n -r 8000 -c 1 -b 8 -e unsigned-integer ding.wav \
  synth 0.8 sine 1318.5 sine 1975.5 remix 1,2 fade q 0.005 0.8 0.75 norm -3
