#!/bin/sh
# Clicks the tray icon that Wine's tray put into trayer's panel on $DISPLAY,
# as a user's mouse would. Usage: click-tray-icon.sh BUTTON REPEAT RESULT
# (1 left, 2 middle, 3 right; REPEAT 0 only waits for the icon). Waits up to 10 s for the panel to show the
# icon (the tray takes it in only while the program answers its messages),
# then writes 0 into RESULT when it clicked, 1 when there was no icon: a
# Windows program under Wine cannot wait for a Unix process it started.
# Started from a Windows program under Wine, whose PATH is a Windows one.
PATH=/usr/local/bin:/usr/bin:/bin
export PATH

shown_icon() {
  for w in $(xwininfo -root -tree 2>/dev/null |
    awk '/"panel": \("panel" "trayer"\)/ { panel = 1 } panel && /"explorer.exe"/ { print $1 }'); do
    xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable' && { echo "$w"; return 0; }
  done
  return 1
}
status=1
for _ in $(seq 1 100); do
  if icon=$(shown_icon) && { [ "$2" = 0 ] || xdotool mousemove --window "$icon" 8 8 click --repeat "$2" "$1" 2>/dev/null; }; then
    status=0
    break
  fi
  sleep 0.1
done
[ "$status" = 0 ] || echo "click-tray-icon.sh: no icon shown in the tray" >&2
echo "$status" >"$3.tmp" && mv "$3.tmp" "$3"
