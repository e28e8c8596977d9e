#!/usr/bin/env bash
# The window's export in a real X server (Xvfb, no window manager) against the
# command's, on pictures of random colours (the worst case):
#  - click to file written: from the click on "rekurzia" until paratest.vtk is
#    there (it appears whole, by a rename), against quadmesh-export on the same
#    picture right before; and the CPU time each took (the window's: all its
#    threads from the click until the file is there);
#  - the window's peak resident memory (VmHWM), and its resident memory after
#    the first and the fifth export (no growth from one export to the next);
#  - the longest time the window left an uncovered area unpainted while it
#    exported: tests/e2e/repaint_probe.py lays a window over the preview and takes it
#    away every 50 ms from the click until Memo2 shows.
#
#   bash bench/window_xvfb.sh [SIDE...]     (default: 1024 2048 4096)
#
# Pictures and outputs go to $BENCH_DIR (default /tmp/quadmesh-xbench), removed at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${BENCH_DIR:-/tmp/quadmesh-xbench}
build="$root/build/bench"
sides=("$@")
[ ${#sides[@]} -eq 0 ] && sides=(1024 2048 4096)

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUADMESH_TESTS=OFF > /dev/null
cmake --build "$build" -j"$(nproc)" > /dev/null
rm -rf "$work"
mkdir -p "$work"
xvfb_pid=
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2> /dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT

exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"

now() { date +%s.%N; }
seconds_since() { echo "$(now) - $1" | bc; }
kib() { awk -v key="$1:" '$1 == key {print $2}' "/proc/$app_pid/status"; }
# The window's CPU time so far (user + system, all threads), in seconds.
cpu_seconds() { awk -v tick="$(getconf CLK_TCK)" '{print ($14 + $15) / tick}' "/proc/$app_pid/stat"; }

# Clicks "rekurzia" and waits for the file; prints the seconds from click to file.
export_once() {
  local folder=$1 x=$2 y=$3
  rm -f "$folder/paratest.vtk"
  xdotool mousemove --sync "$x" "$y"
  local start
  start=$(now)
  xdotool click 1
  until [ -e "$folder/paratest.vtk" ]; do sleep 0.005; done
  seconds_since "$start"
}

echo "machine: $(nproc) cores, $(free -g | awk '/Mem:/ {print $2}') GiB, $(uname -r)"
printf '%6s %9s %9s %9s %6s %8s %8s %10s %10s %10s %11s %10s\n' side file command window ratio \
  cmd_cpu win_cpu peak_rss rss_1st rss_5th longest_gap median_gap
for side in "${sides[@]}"; do
  folder="$work/$side"
  mkdir -p "$folder"
  python3 "$root/bench/make_picture.py" random "$side" "$folder/test.bmp"
  "$build/cli/quadmesh-export" "$folder/test.bmp" "$folder/warm.vtk" > /dev/null
  start=$(now)
  command_cpu=$( { /usr/bin/time -f "%U %S" "$build/cli/quadmesh-export" "$folder/test.bmp" \
    "$folder/command.vtk" > /dev/null; } 2>&1 | tail -1 | awk '{print $1 + $2}')
  command_s=$(seconds_since "$start")
  size=$(stat -c %s "$folder/command.vtk")
  rm -f "$folder/warm.vtk" "$folder/command.vtk"

  (cd "$folder" && exec env QT_QPA_PLATFORM=xcb "$build/app/quadmesh" > "$folder/app.log" 2>&1) &
  app_pid=$!
  window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Form1$' | head -n1)
  eval "$(xdotool getwindowgeometry --shell "$window")"  # X, Y of the client area
  button_x=$((X + 10 + 37)) button_y=$((Y + 36 + 12))

  rm -f "$folder/stop"
  python3 "$root/tests/e2e/repaint_probe.py" $((X + 300)) $((Y + 300)) 120 120 "$folder/stop" \
    > "$folder/gaps" &
  probe_pid=$!
  sleep 0.3
  cpu_before=$(cpu_seconds)
  window_s=$(export_once "$folder" "$button_x" "$button_y")
  window_cpu=$(echo "$(cpu_seconds) - $cpu_before" | bc -l)
  sleep 1  # Memo2 shows after the file is there: keep probing until then
  touch "$folder/stop"
  wait "$probe_pid"
  read -r _probes longest median < "$folder/gaps"
  rss_first=$(kib VmRSS)
  for _ in 2 3 4 5; do
    export_once "$folder" "$button_x" "$button_y" > /dev/null
    sleep 1
  done
  rss_fifth=$(kib VmRSS)
  peak=$(kib VmHWM)
  kill "$app_pid"
  wait "$app_pid" 2> /dev/null || true
  app_pid=

  printf '%6d %8.0fM %8.3fs %8.3fs %5.2fx %7.2fs %7.2fs %9.0fM %9.0fM %9.0fM %9.0fms %8.0fms\n' \
    "$side" "$(echo "$size / 1000000" | bc -l)" "$command_s" "$window_s" \
    "$(echo "$window_s / $command_s" | bc -l)" "$command_cpu" "$window_cpu" \
    "$(echo "$peak / 1024" | bc -l)" \
    "$(echo "$rss_first / 1024" | bc -l)" "$(echo "$rss_fifth / 1024" | bc -l)" "$longest" "$median"
  rm -rf "$folder"
done
