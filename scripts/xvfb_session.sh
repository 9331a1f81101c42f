# The window under a real X server: Xvfb with a window manager (openbox),
# against the simulated device, with a private home and configuration
# folder (so neither the user's COM map nor their remembered settings are
# touched). Sourced by scripts/screenshots and scripts/window-walk, from the
# source folder, after scripts/deps.sh.
#
#   xvfb_start                 X server, window manager, private folders;
#                              $work is the scratch folder, removed on exit
#   xvfb_sim ARGS...           kelvo-sim with ARGS; $sim_port is its port
#   xvfb_window ARGS...        kelvo-updater with ARGS, run in $work/run-dir;
#                              $window_id is its window once it is shown
#   xvfb_shoot ID FILE         the window's frame (title bar and border
#                              included) as a PNG

xvfb_deps() {
  kelvo_install_deps xvfb openbox xdotool x11-apps x11-utils xclip netpbm fonts-wqy-microhei
}

xvfb_pids=()
xvfb_cleanup() {
  local p
  for p in "${xvfb_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}

xvfb_start() {
  top=$(pwd)
  work=$(mktemp -d)
  trap xvfb_cleanup EXIT
  export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$work/run-dir"
  chmod 700 "$XDG_RUNTIME_DIR"
  # A free display number.
  local display=77
  while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
  export DISPLAY=:$display
  Xvfb "$DISPLAY" -screen 0 1600x1050x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pids+=($!)
  local _
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  openbox >/dev/null 2>&1 &
  xvfb_pids+=($!)
  sleep 1
}

xvfb_sim() {
  local out
  out=$(mktemp -p "$work" sim.XXXX)
  "$top/build/kelvo-sim" "$@" >"$out" 2>&1 &
  xvfb_pids+=($!)
  local _
  for _ in $(seq 50); do [ -s "$out" ] && break; sleep 0.1; done
  sim_port=$(basename "$(head -n1 "$out" | cut -d' ' -f1)")
}

xvfb_window() {
  (cd "$work/run-dir" && exec "$top/build/kelvo-updater" "$@") >"$work/window.out" 2>&1 &
  xvfb_pids+=($!)
  window_id=$(xdotool search --sync --name '^Kelvo Updater' | head -n1)
  xdotool windowactivate --sync "$window_id" 2>/dev/null || true
}

xvfb_shoot() {  # window-id file
  local id=$1 file=$2 x y w h left right topx bottom
  x=$(xwininfo -id "$id" | awk '/Absolute upper-left X/ {print $NF}')
  y=$(xwininfo -id "$id" | awk '/Absolute upper-left Y/ {print $NF}')
  w=$(xwininfo -id "$id" | awk '/^ *Width:/ {print $NF}')
  h=$(xwininfo -id "$id" | awk '/^ *Height:/ {print $NF}')
  read -r left right topx bottom < <(xprop -id "$id" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  # A frame pushed past the screen's top or left edge is cut there.
  local cutx=$((x - left)) cuty=$((y - topx))
  [ "$cutx" -ge 0 ] || cutx=0
  [ "$cuty" -ge 0 ] || cuty=0
  xwd -root -silent | xwdtopnm 2>/dev/null |
    pamcut -left "$cutx" -top "$cuty" -width $((x + w + right - cutx)) -height $((y + h + bottom - cuty)) |
    pnmtopng >"$file"
  echo "Wrote $file"
}
