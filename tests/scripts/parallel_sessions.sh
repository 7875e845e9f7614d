#!/usr/bin/env bash
# Sessions started at the same moment each get a display of their own: every one sees
# only its own windows and its own clipboard.
set -euo pipefail
session=$1
n=6
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for i in $(seq "$n"); do
  mkdir -p "$out/$i"
  "$session" sh -c 'printf "%s\n" "$DISPLAY" > "$0/display"; echo "session-$1" | xclip -selection clipboard -i -loops 1 &
                    sleep 1; xclip -selection clipboard -o > "$0/clip"' "$out/$i" "$i" \
    >"$out/log$i" 2>&1 &
done
wait
fail=0
for i in $(seq "$n"); do
  [ -s "$out/$i/display" ] || { echo "session $i did not start"; cat "$out/log$i"; fail=1; continue; }
  clip=$(cat "$out/$i/clip" 2>/dev/null || true)
  [ "$clip" = "session-$i" ] || { echo "session $i read another session's clipboard: '$clip'"; fail=1; }
done
displays=$(cat "$out"/*/display | sort | uniq -d)
[ -z "$displays" ] || { echo "displays shared between sessions: $displays"; fail=1; }
[ "$fail" -eq 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit "$fail"
