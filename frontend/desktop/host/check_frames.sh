#!/bin/sh
# Runs the headless editor page with PNG output and checks the frames: every PNG passes pngcheck,
# has the page host's canvas size and shows the canvas colour in both corners; every
# Velquin_Render carries three arguments.
set -eu
host=$1; shift
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$host" --size 96x64 --png-dir "$out" "$@" > "$out/log.txt"
grep '^render ' "$out/log.txt" > "$out/renders.txt" || { echo "no frames"; cat "$out/log.txt"; exit 1; }
if grep -v 'args=3$' "$out/renders.txt"; then echo "Velquin_Render without three arguments"; exit 1; fi
count=$(ls "$out"/frame-*.png | wc -l)
[ "$count" -ge 5 ] || { echo "only $count frames"; exit 1; }
pngcheck -q "$out"/frame-*.png
for png in "$out"/frame-*.png; do
  size=$(identify -format '%wx%h' "$png")
  [ "$size" = 96x64 ] || { echo "$png is $size"; exit 1; }
  for at in '0,0' '95,63'; do
    pixel=$(convert "$png" -format "%[pixel:p{$at}]" info:)
    case "$pixel" in
      'srgb(245,245,245)'|'srgba(245,245,245,1)') ;;
      *) echo "$png at $at: $pixel"; exit 1 ;;
    esac
  done
done
echo "$count frames checked"
