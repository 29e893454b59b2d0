#!/usr/bin/env bash
# Runs COMMAND on a desktop of its own: a virtual X server (Xvfb) of the given
# size with a small window manager (openbox), so that windows are maximised,
# framed and given the focus as on a user's screen. Everything started here is
# stopped by its pid when COMMAND ends.
#   desktop_session.sh WIDTHxHEIGHT COMMAND [ARGS...]
# Without Xvfb or openbox COMMAND still runs, offscreen, and the desktop tests
# skip themselves.
set -u
size="${1:?WIDTHxHEIGHT}"; shift
if ! command -v Xvfb >/dev/null 2>&1 || ! command -v openbox >/dev/null 2>&1; then
  echo "desktop session: Xvfb or openbox is missing; running offscreen" >&2
  QT_QPA_PLATFORM=offscreen exec "$@"
fi
work=$(mktemp -d)
xvfb=""; wm=""
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
# Xvfb picks a free display itself and writes its number: parallel sessions never collide.
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "desktop session: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
# The window manager is ready once it has announced itself on the root window.
for _ in $(seq 100); do
  if command -v xprop >/dev/null 2>&1; then
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  fi
  sleep 0.05
done
export QT_QPA_PLATFORM=xcb
"$@"
status=$?
exit $status
