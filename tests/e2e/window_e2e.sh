#!/usr/bin/env bash
# End-to-end test of the window program: the real `quadmesh` binary in a real X
# server (Xvfb, no window manager), driven with xdotool and checked on screenshots.
#
#   bash window_e2e.sh BUILD_FOLDER
#
# The window is started as the README's run command starts it: tools/run.sh
# builds BUILD_FOLDER (a configured, built folder of this project: nothing is
# left to do), installs it into a scratch prefix with the install rules and
# starts the installed program in the test's folder, so a broken run command
# fails this test.
#
# Exit status 0 = passed, 1 = failed (a missing tool too: the test command
# installs them all), 2 = wrong usage.
# The whole run is bounded by `timeout`; every wait inside it is bounded too.
# On failure the scratch folder (screenshots as PNG, the program's output) is kept.

set -u

if [ "${1:-}" != "--inner" ]; then
  # ---- outer part: scratch folder, the time limit, and leftovers ----
  if [ $# -ne 1 ] || [ ! -f "$1/CMakeCache.txt" ]; then
    echo "usage: $0 BUILD_FOLDER (a configured build folder of this project)" >&2
    exit 2
  fi
  for tool in Xvfb xdotool xwininfo import convert python3 timeout xclip; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "FAIL: '$tool' is not installed (apt-get install -y xvfb xdotool x11-utils imagemagick xclip)"
      exit 1
    fi
  done
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/quadmesh-e2e.XXXXXX")
  timeout -k 5 170 bash "$0" --inner "$scratch" "$(realpath "$1")" "$(cd "$(dirname "$0")" && pwd)"
  status=$?
  # Processes the inner part started and could not end (it was killed by the
  # time limit): end them by their ids, if they are still the ones we started.
  if [ -f "$scratch/pids" ]; then
    while read -r pid name; do
      if [ "$(ps -o comm= -p "$pid" 2>/dev/null)" = "$name" ]; then
        echo "cleanup: ending leftover $name (pid $pid)"
        kill -KILL "$pid" 2>/dev/null
        status=1
      fi
    done <"$scratch/pids"
  fi
  # A small file system the inner part mounted and could not unmount.
  if [ -s "$scratch/mounts" ]; then
    while read -r mounted; do umount "$mounted" && echo "cleanup: unmounted $mounted"; done \
      <"$scratch/mounts"
  fi
  if [ $status -eq 124 ] || [ $status -eq 137 ]; then
    echo "FAIL: the test did not finish within its time limit (170 s)"
    status=1
  fi
  if [ $status -eq 0 ]; then
    rm -rf "$scratch"
  else
    echo "scratch folder kept for inspection: $scratch"
  fi
  exit $status
fi

# ---- inner part ----
S=$2
BUILD=$3
HERE=$4
ROOT=$(cd "$HERE/../.." && pwd)
cd "$S" || exit 1
FAILED=0
XVFB_PID=
APP_PID=
APP_NAME=quadmesh

say() { echo "[e2e] $*"; }
fail() {
  echo "FAIL: $*"
  FAILED=1
}

# Ends one process we started: SIGTERM, a bounded wait, then SIGKILL.
stop_process() {
  local pid=$1 what=$2
  [ -n "$pid" ] || return 0
  kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null; return 0; }
  kill -TERM "$pid" 2>/dev/null
  for _ in $(seq 30); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    fail "$what (pid $pid) did not end on SIGTERM within 3 s; killing it"
    kill -KILL "$pid" 2>/dev/null
  fi
  wait "$pid" 2>/dev/null
  if kill -0 "$pid" 2>/dev/null; then fail "$what (pid $pid) is still running"; fi
  return 0
}

# shellcheck disable=SC2317  # run by the EXIT trap
cleanup() {
  stop_process "$APP_PID" quadmesh
  APP_PID=
  stop_process "$XVFB_PID" Xvfb
  XVFB_PID=
  if [ -s "$S/mounts" ]; then
    while read -r mounted; do umount "$mounted"; done <"$S/mounts"
  fi
  # Keep the screenshots as PNG when something failed.
  if [ $FAILED -ne 0 ]; then
    for shot in "$S"/*.ppm; do
      [ -f "$shot" ] && convert "$shot" "${shot%.ppm}.png" 2>/dev/null && rm -f "$shot"
    done
    exit 1
  fi
}
trap cleanup EXIT
trap 'exit 1' TERM INT

# ---------------------------------------------------------------------------
# The picture, 8 x 8, one letter a pixel (row 0 at the top):
#   K black, W white, R red, G green, B blue, Y yellow, C cyan, M magenta, O orange.
# Blocks of interest: cyan 2x2 at (0,2), yellow 2x2 at (4,0) and (0,6), red 2x2 at
# (6,2), a black 2x2 at (4,2) (black never merges), and the whole bottom-right
# quadrant (4,4)-(7,7) orange: a merged 4x4 block. The scan visits the quadrants
# top-left, top-right, bottom-left, bottom-right, so the last rectangle the export
# draws is that orange block: orange is the brush the export leaves behind.
PICTURE="RKGBYYMK
KRBGYYCW
CCKMKKRR
CCMWKKRR
GKBROOOO
BGKROOOO
YYWKOOOO
YYKMOOOO"

# The helpers: the BMP writer and the screenshot checker (Python, standard library only).
cat >"$S/e2e.py" <<'PY'
import struct, sys

COLOURS = {
    "K": (0, 0, 0), "W": (255, 255, 255), "R": (255, 0, 0), "G": (0, 255, 0),
    "B": (0, 0, 255), "Y": (255, 255, 0), "C": (0, 255, 255), "M": (255, 0, 255),
    "O": (255, 128, 0), "face": (240, 240, 240),
}
NAMES = {v: k for k, v in COLOURS.items()}

def rows(text):
    return [r for r in text.split() if r]

def write_bmp(path, text):
    grid = rows(text)
    h, w = len(grid), len(grid[0])
    stride = (3 * w + 3) // 4 * 4
    data = b""
    for line in reversed(grid):  # bottom-up
        row = b"".join(bytes(reversed(COLOURS[c])) for c in line)  # B G R
        data += row + b"\0" * (stride - len(row))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)

def read_ppm(path):
    with open(path, "rb") as f:
        raw = f.read()
    fields, pos = [], 0
    while len(fields) < 4:  # P6 width height maxval, comments skipped
        while raw[pos:pos + 1].isspace():
            pos += 1
        if raw[pos:pos + 1] == b"#":
            pos = raw.index(b"\n", pos)
            continue
        end = pos
        while not raw[end:end + 1].isspace():
            end += 1
        fields.append(raw[pos:end])
        pos = end
    pos += 1
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise SystemExit("screenshot %s is not an 8-bit PPM" % path)
    return int(fields[1]), int(fields[2]), raw[pos:]

def colour_name(rgb):
    return "#%02x%02x%02x%s" % (rgb + ((" (%s)" % NAMES[rgb]) if rgb in NAMES else "",))

def parse_colour(text):
    if text in COLOURS:
        return COLOURS[text]
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))

# checks: one a line, "#" comments; coordinates relative to an area's origin.
#   px      AREA X Y COLOUR  note...
#   colours AREA X Y W H MIN MAX  note...   (number of distinct colours in the rectangle)
def check(ppm, table, origins, verbose):
    width, height, pix = read_ppm(ppm)
    area = {}
    for item in origins:
        name, xy = item.split("=")
        x, y = xy.split(",")
        area[name] = (int(x), int(y))
    def at(x, y):
        if not (0 <= x < width and 0 <= y < height):
            return None
        i = 3 * (y * width + x)
        return tuple(pix[i:i + 3])
    failures = total = 0
    for line in open(table):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        f = line.split()
        kind, name = f[0], f[1]
        ox, oy = area[name]
        total += 1
        if kind == "px":
            x, y, want, note = int(f[2]), int(f[3]), parse_colour(f[4]), " ".join(f[5:])
            seen = at(ox + x, oy + y)
            if seen != want:
                failures += 1
                if verbose:
                    print("  %s (%d,%d) [screen %d,%d] %s: expected %s, seen %s" % (
                        name, x, y, ox + x, oy + y, note, colour_name(want),
                        colour_name(seen) if seen else "outside the screen"))
        elif kind == "colours":
            x, y, w, h, lo, hi = map(int, f[2:8])
            note = " ".join(f[8:])
            seen = {at(ox + x + i, oy + y + j) for j in range(h) for i in range(w)}
            if not (lo <= len(seen) <= hi):
                failures += 1
                if verbose:
                    some = ", ".join(colour_name(c) for c in sorted(seen, key=str)[:6] if c)
                    print("  %s %dx%d at (%d,%d) [screen %d,%d] %s: expected %d..%d distinct colours, seen %d (%s)" % (
                        name, w, h, x, y, ox + x, oy + y, note, lo, hi, len(seen), some))
        else:
            raise SystemExit("bad check line: " + line)
    if verbose:
        print("  %d of %d checks failed" % (failures, total))
    return failures == 0

if __name__ == "__main__":
    command = sys.argv[1]
    if command == "bmp":
        write_bmp(sys.argv[2], sys.argv[3])
    elif command == "image1-checks":
        # Every picture pixel, as the window must show it at Image1's origin.
        for y, line in enumerate(rows(sys.argv[2])):
            for x, c in enumerate(line):
                print("px image1 %d %d %s picture pixel (%d,%d)" % (x, y, c, x, y))
    elif command == "check":
        ok = check(sys.argv[2], sys.argv[3], sys.argv[5:], sys.argv[4] == "verbose")
        sys.exit(0 if ok else 1)
PY

# ---------------------------------------------------------------------------
# The window's layout (client coordinates; the form is at 154,65 and, with no
# window manager, its X window is exactly the 1343 x 904 client area).
WIN_X=154 WIN_Y=65 WIN_W=1343 WIN_H=904
IMAGE1_X=846 IMAGE1_Y=444
IMAGE2_X=4 IMAGE2_Y=82
origins() {
  echo "client=$WIN_X,$WIN_Y image1=$((WIN_X + IMAGE1_X)),$((WIN_Y + IMAGE1_Y))" \
    "image2=$((WIN_X + IMAGE2_X)),$((WIN_Y + IMAGE2_Y))"
}

# Takes screenshots until every check of TABLE holds or TIMEOUT seconds pass;
# then prints what differs. The last screenshot stays as NAME.ppm.
wait_for_screen() {
  local name=$1 table=$2 limit=$3
  # After a failure the rest only gathers evidence: short waits keep within the time limit.
  [ $FAILED -ne 0 ] && limit=2
  local deadline=$((SECONDS + limit))
  while :; do
    if ! import -display "$DISPLAY" -window root -depth 8 "$S/$name.ppm" 2>"$S/import.err"; then
      fail "screenshot '$name' failed: $(cat "$S/import.err")"
      return 1
    fi
    # shellcheck disable=SC2046
    python3 "$S/e2e.py" check "$S/$name.ppm" "$table" quiet $(origins) && return 0
    if [ $SECONDS -ge $deadline ]; then
      fail "screen '$name' not as expected after ${limit} s (checks: $(basename "$table")):"
      # shellcheck disable=SC2046
      python3 "$S/e2e.py" check "$S/$name.ppm" "$table" verbose $(origins)
      return 1
    fi
    sleep 0.3
  done
}

# Clicks the centre of a control given in client coordinates (left, top, width, height).
click_control() {
  local what=$1 left=$2 top=$3 width=$4 height=$5
  local x=$((WIN_X + left + width / 2)) y=$((WIN_Y + top + height / 2))
  say "clicking $what at screen $x,$y"
  timeout 5 xdotool mousemove --sync "$x" "$y" click 1 || fail "xdotool could not click $what"
}

# Starts the program in FOLDER through the run command, which installs it into
# the scratch prefix and then becomes the window; sets APP_PID and WINDOW.
# Returns 1 if no window came.
start_app() {
  local folder=$1
  QUADMESH_BUILD_DIR=$BUILD QUADMESH_PREFIX=$S/prefix QUADMESH_WINDOW_DIR=$folder \
    QT_QPA_PLATFORM=xcb bash "$ROOT/tools/run.sh" >"$folder/app.log" 2>&1 &
  APP_PID=$!
  echo "$APP_PID $APP_NAME" >>"$S/pids"
  local deadline=$((SECONDS + 150))
  until [ "$(ps -o comm= -p "$APP_PID" 2>/dev/null)" = "$APP_NAME" ]; do
    if ! kill -0 "$APP_PID" 2>/dev/null; then
      fail "tools/run.sh ended without starting the window; its output ends: $(tail -n 15 "$folder/app.log")"
      APP_PID=
      return 1
    fi
    if [ $SECONDS -ge $deadline ]; then
      fail "tools/run.sh did not start the window within 150 s; its output ends: $(tail -n 15 "$folder/app.log")"
      return 1
    fi
    sleep 0.1
  done
  WINDOW=$(timeout 15 xdotool search --sync --onlyvisible --name '^Form1$' 2>/dev/null | head -n1)
  if [ -z "$WINDOW" ]; then
    fail "no visible window named 'Form1' within 15 s"
    kill -0 "$APP_PID" 2>/dev/null || echo "  the program has exited; its output: $(cat "$folder/app.log")"
    local box
    box=$(xdotool search --onlyvisible --name '^quadmesh$' 2>/dev/null | head -n1)
    [ -n "$box" ] && echo "  a message box 'quadmesh' is open instead"
    return 1
  fi
  say "window $WINDOW (pid $APP_PID)"
  return 0
}

# Fails unless window W is mapped at X,Y with size WxH (xwininfo's absolute geometry).
check_geometry() {
  local info
  info=$(xwininfo -id "$WINDOW" 2>&1)
  local x y w h state
  x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  w=$(sed -n 's/^ *Width: *//p' <<<"$info")
  h=$(sed -n 's/^ *Height: *//p' <<<"$info")
  state=$(sed -n 's/.*Map State: *//p' <<<"$info")
  if [ "$x,$y ${w}x$h $state" != "$WIN_X,$WIN_Y ${WIN_W}x$WIN_H IsViewable" ]; then
    fail "window geometry: expected $WIN_X,$WIN_Y ${WIN_W}x$WIN_H IsViewable, seen $x,$y ${w}x$h $state"
    return 1
  fi
  say "window at $x,$y, ${w}x$h"
}

no_message_box() {
  local box
  box=$(xdotool search --onlyvisible --name '^quadmesh$' 2>/dev/null | head -n1)
  if [ -n "$box" ]; then
    fail "$1: a message box 'quadmesh' is open (window $box)"
    return 1
  fi
}

# ---------------------------------------------------------------------------
# The X server: a free display number chosen by Xvfb itself, 24-bit colour, no
# window manager.
exec 3>"$S/display"
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp >"$S/xvfb.log" 2>&1 &
XVFB_PID=$!
exec 3>&-
echo "$XVFB_PID Xvfb" >>"$S/pids"
for _ in $(seq 100); do
  [ -s "$S/display" ] && break
  kill -0 "$XVFB_PID" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$S/display" ]; then
  fail "Xvfb did not start within 10 s: $(cat "$S/xvfb.log")"
  exit 1
fi
DISPLAY=":$(head -n1 "$S/display")"
export DISPLAY
say "X server on $DISPLAY"

# ---------------------------------------------------------------------------
say "phase 1: start, export ('rekurzia'), then 'test'"
APP1="$S/run1"
mkdir -p "$APP1"
python3 "$S/e2e.py" bmp "$APP1/test.bmp" "$PICTURE" || { fail "could not write test.bmp"; exit 1; }

start_app "$APP1" || exit 1
check_geometry
no_message_box "after start-up"

# At start: the picture in Image1 at its natural size, no preview, Memo2 hidden.
python3 "$S/e2e.py" image1-checks "$PICTURE" >"$S/start.checks"
cat >>"$S/start.checks" <<'EOF'
px image1 8 0 face right of the picture (Image1 has the picture's size)
px image1 0 8 face below the picture
px image2 0 0 face no preview before the export
px image2 100 100 face no preview before the export
px image2 833 811 face no preview before the export
colours client 846 10 437 427 1 1 Memo2's area is empty (Memo2 hidden)
EOF
wait_for_screen start "$S/start.checks" 10

# ---- "rekurzia" ----
click_control '"rekurzia" (Button2)' 10 36 75 25
deadline=$((SECONDS + 15))
until [ -f "$APP1/paratest.vtk" ] || [ $SECONDS -ge $deadline ]; do sleep 0.2; done
if [ ! -f "$APP1/paratest.vtk" ]; then
  fail "paratest.vtk not written within 15 s of clicking 'rekurzia' (folder: $(ls "$APP1" | tr '\n' ' '))"
else
  vtk_ok=1
  # The mesh: 25 cells of 4 points each (counted by hand from the picture: 10 in the
  # top-left quadrant, 5 top-right, 9 bottom-left, and the orange quadrant as one).
  python3 - "$APP1/paratest.vtk" <<'PY' || { FAILED=1; vtk_ok=0; }
import sys
text = open(sys.argv[1], "rb").read().decode("ascii")
problems = []
if "\r\n" not in text or text.replace("\r\n", "").count("\n"):
    problems.append("lines do not all end in CR LF")
lines = text.split("\r\n")
expected_head = ["# vtk DataFile Version 2.0", "Unstructured Grid Example", "ASCII",
                 "DATASET UNSTRUCTURED_GRID", "POINTS 100 float"]
for i, want in enumerate(expected_head):
    seen = lines[i] if i < len(lines) else "<missing>"
    if seen != want:
        problems.append("line %d: expected %r, seen %r" % (i + 1, want, seen))
def section(label):
    for i, line in enumerate(lines):
        if line.startswith(label):
            return i
    problems.append("no %r line" % label)
    return None
c = section("CELLS ")
t = section("CELL_TYPES ")
if c is not None and lines[c] != "CELLS 25 125":
    problems.append("expected 'CELLS 25 125', seen %r" % lines[c])
if t is not None and lines[t] != "CELL_TYPES 25":
    problems.append("expected 'CELL_TYPES 25', seen %r" % lines[t])
if c is not None:
    points = lines[5:c]
    if len(points) != 100:
        problems.append("expected 100 point lines, seen %d" % len(points))
    # The first cell is red pixel (0,0); the last one written is the orange quadrant.
    if points[:4] != ["0 0 0", "1 0 0", "1 1 0", "0 1 0"]:
        problems.append("first cell's points: expected pixel (0,0)'s corners, seen %r" % points[:4])
    if points[-4:] != ["4 4 0", "8 4 0", "8 8 0", "4 8 0"]:
        problems.append("last cell's points: expected the block (4,4)-(8,8), seen %r" % points[-4:])
    if t is not None:
        cells = lines[c + 1:t]
        want = ["4 %d %d %d %d" % (4 * i, 4 * i + 1, 4 * i + 2, 4 * i + 3) for i in range(25)]
        if cells != want:
            problems.append("connectivity lines differ: first seen %r" % cells[:2])
        types = [l for l in lines[t + 1:] if l]
        if types != ["9"] * 25:
            problems.append("expected 25 cell types '9', seen %d lines: %r" % (len(types), types[:3]))
for p in problems:
    print("FAIL: paratest.vtk: " + p)
sys.exit(1 if problems else 0)
PY
  [ $vtk_ok -eq 1 ] && say "paratest.vtk: header, 100 points, 25 cells as expected"
fi

# The preview (Image2 coordinates; a pixel (x,y) is the 6x6 square at (6x,6y)).
cat >"$S/export.checks" <<'EOF'
# single pixels: 1-pixel black outline, 4x4 fill
px image2 0 0 K red (0,0): outline corner
px image2 5 3 K red (0,0): right outline
px image2 3 5 K red (0,0): bottom outline
px image2 1 1 R red (0,0): fill
px image2 4 4 R red (0,0): fill
px image2 12 2 K green (2,0): left outline
px image2 14 2 G green (2,0): fill
px image2 17 2 K green (2,0): right outline
px image2 20 3 B blue (3,0): fill
px image2 43 7 W white (7,1): fill
px image2 42 8 K white (7,1): left outline
px image2 44 6 K white (7,1): top outline
px image2 47 9 K white (7,1): right outline
px image2 38 9 C cyan (6,1): fill
px image2 26 27 O orange block fill
# black pixels are not drawn: the black background shows
px image2 8 2 K black pixel (1,0)
px image2 44 2 K black pixel (7,0)
px image2 2 8 K black pixel (0,1)
px image2 27 15 K black 2x2 at (4,2)
px image2 33 21 K black 2x2 at (4,2)
# merged 2x2 blocks: outline around the block only
px image2 0 12 K cyan 2x2: top-left corner
px image2 11 15 K cyan 2x2: right outline
px image2 5 23 K cyan 2x2: bottom outline
px image2 5 17 C cyan 2x2: inside, where single pixels would have outlines
px image2 6 18 C cyan 2x2: inside, where single pixels would have outlines
px image2 5 15 C cyan 2x2: inside
px image2 29 5 Y yellow 2x2 at (4,0): inside
px image2 30 6 Y yellow 2x2 at (4,0): inside
px image2 35 5 K yellow 2x2 at (4,0): right outline
px image2 41 17 R red 2x2 at (6,2): inside
px image2 42 18 R red 2x2 at (6,2): inside
px image2 5 41 Y yellow 2x2 at (0,6): inside
# the merged 4x4 orange block (4,4)-(7,7) = (24,24)-(47,47)
px image2 24 24 K orange 4x4: top-left corner
px image2 24 30 K orange 4x4: left outline
px image2 47 40 K orange 4x4: right outline
px image2 30 47 K orange 4x4: bottom outline
px image2 47 47 K orange 4x4: bottom-right corner
px image2 25 25 O orange 4x4: inside
px image2 29 29 O orange 4x4: inside, where single pixels would have outlines
px image2 35 35 O orange 4x4: inside, where 2x2 blocks would have outlines
px image2 36 36 O orange 4x4: inside, where 2x2 blocks would have outlines
px image2 41 30 O orange 4x4: inside
px image2 46 46 O orange 4x4: inside
# the black 800x800 square beyond the picture, white beyond it inside Image2's 834x812
px image2 48 48 K background
px image2 100 100 K background
px image2 400 48 K background
px image2 48 400 K background
px image2 799 799 K background's last pixel
px image2 800 10 W white right of the background
px image2 820 400 W white right of the background
px image2 833 811 W Image2's last pixel
px image2 400 800 W white below the background
px image2 10 811 W white below the background
px client 839 300 face right of Image2
# Memo2 is now visible and shows the file's text
colours client 846 10 437 427 3 100000 Memo2 visible with text
EOF
python3 "$S/e2e.py" image1-checks "$PICTURE" >>"$S/export.checks"
wait_for_screen export "$S/export.checks" 10 && say "preview and Memo2 as expected"
no_message_box "after 'rekurzia'"

# ---- "test" after the export: black pixels drawn with the export's last brush (orange) ----
click_control '"test" (Button1)' 10 6 75 25
cat >"$S/test-after-export.checks" <<'EOF'
px image2 6 0 K black (1,0): outline
px image2 11 5 K black (1,0): outline
px image2 7 1 O black (1,0): fill with the export's last brush
px image2 8 2 O black (1,0): fill with the export's last brush
px image2 10 4 O black (1,0): fill with the export's last brush
px image2 44 2 O black (7,0): fill
px image2 2 8 O black (0,1): fill
px image2 14 14 O black (2,2): fill
px image2 26 14 O black (4,2): fill
px image2 32 20 O black (5,3): fill
px image2 29 17 K black 2x2 at (4,2): outlines between its squares
px image2 30 18 K black 2x2 at (4,2): outlines between its squares
px image2 8 26 O black (1,4): fill
px image2 14 32 O black (2,5): fill
px image2 20 38 O black (3,6): fill
px image2 14 44 O black (2,7): fill
# the export's drawing elsewhere is kept
px image2 1 1 R red (0,0): fill kept
px image2 5 17 C cyan 2x2 kept
px image2 35 35 O orange 4x4 kept
px image2 47 47 K orange 4x4 outline kept
# Image2 is now 6 x the picture: 48 x 48; beyond it the window's background
px image2 48 10 face Image2 is 48 wide
px image2 10 48 face Image2 is 48 high
px image2 100 100 face Image2 is 48 x 48
px image2 820 400 face Image2 is 48 x 48
colours client 846 10 437 427 3 100000 Memo2 still visible
EOF
wait_for_screen test-after-export "$S/test-after-export.checks" 10 && say "'test' after the export as expected"
no_message_box "after 'test'"

# ---- Memo2's text on the clipboard: all of it, then its first two lines ----
# The clipboard has the lines joined by LF, without the last line's break.
clipboard_is() {
  local what=$1 expected=$2
  for _ in $(seq 20); do
    timeout 5 xclip -o -selection clipboard >"$S/clipboard" 2>/dev/null
    cmp -s "$S/clipboard" "$expected" && { say "clipboard: $what"; return 0; }
    sleep 0.2
  done
  fail "clipboard after $what: expected $(head -c 60 "$expected" | od -An -c | head -2), seen $(head -c 60 "$S/clipboard" | od -An -c | head -2)"
}
if [ -f "$APP1/paratest.vtk" ]; then
  click_control "Memo2" 846 10 437 427
  timeout 5 xdotool key --delay 50 ctrl+a ctrl+c
  tr -d '\r' <"$APP1/paratest.vtk" | head -c -1 >"$S/all.expected"
  clipboard_is "Ctrl+A, Ctrl+C in Memo2" "$S/all.expected"
  timeout 5 xdotool key --delay 50 ctrl+Home shift+Down shift+Down ctrl+c
  printf '# vtk DataFile Version 2.0\nUnstructured Grid Example\n' >"$S/two.expected"
  clipboard_is "Ctrl+Home, Shift+Down twice, Ctrl+C" "$S/two.expected"
fi
stop_process "$APP_PID" quadmesh
APP_PID=

# ---------------------------------------------------------------------------
say "phase 2: 'test' on a fresh window"
APP2="$S/run2"
mkdir -p "$APP2"
cp "$APP1/test.bmp" "$APP2/test.bmp"
if start_app "$APP2"; then
  check_geometry
  wait_for_screen start2 "$S/start.checks" 10
  click_control '"test" (Button1)' 10 6 75 25
  cat >"$S/test-fresh.checks" <<'EOF'
# a white 48 x 48 surface; black pixels as white squares with black outlines
px image2 6 0 K black (1,0): outline
px image2 11 5 K black (1,0): outline
px image2 8 2 W black (1,0): white fill
px image2 2 8 W black (0,1): white fill
px image2 29 17 K black 2x2 at (4,2): outlines between its squares
px image2 26 14 W black (4,2): white fill
px image2 14 44 W black (2,7): white fill
px image2 47 47 W no outline where the picture is not black
px image2 0 0 W red (0,0) is not drawn
px image2 2 2 W red (0,0) is not drawn
px image2 5 17 W cyan pixels are not drawn
px image2 30 30 W orange pixels are not drawn
px image2 48 10 face Image2 is 48 wide
px image2 10 48 face Image2 is 48 high
px image2 100 100 face Image2 is 48 x 48 (no export: no black background)
colours client 846 10 437 427 1 1 Memo2 still hidden
EOF
  wait_for_screen test-fresh "$S/test-fresh.checks" 10 && say "'test' on a fresh window as expected"
  no_message_box "after 'test' on a fresh window"
  [ -e "$APP2/paratest.vtk" ] && fail "'test' wrote paratest.vtk"
  stop_process "$APP_PID" quadmesh
  APP_PID=
fi

# ---------------------------------------------------------------------------
say "phase 3: a picture that takes seconds; Space and Enter on the focused button"
APP3="$S/run3"
mkdir -p "$APP3"
python3 - "$APP3/test.bmp" <<'PY'
import os, struct, sys
side = 2048  # random colours: nearly every pixel a cell, a 365 MB mesh
pixels = os.urandom(side * side * 3)
header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
info = struct.pack("<IiiHHIIiiII", 40, side, side, 1, 24, 0, len(pixels), 0, 0, 0, 0)
open(sys.argv[1], "wb").write(header + info + pixels)
PY
# Waits until the export has replaced paratest.vtk (removed before it began).
wait_for_file() {
  local what=$1 deadline=$((SECONDS + 30))
  until [ -f "$APP3/paratest.vtk" ] || [ $SECONDS -ge $deadline ]; do sleep 0.05; done
  if [ -f "$APP3/paratest.vtk" ]; then say "$what: paratest.vtk written"; else fail "$what: no paratest.vtk within 30 s"; fi
}
if start_app "$APP3"; then
  # A window laid over the preview and taken away every 50 ms: the preview must
  # be painted again each time, while the export runs as well.
  rm -f "$APP3/stop"
  python3 "$HERE/repaint_probe.py" $((WIN_X + 300)) $((WIN_Y + 300)) 120 120 "$APP3/stop" >"$S/gaps" &
  PROBE_PID=$!
  sleep 0.3
  click_control '"rekurzia" (Button2)' 10 36 75 25
  wait_for_file "click"
  sleep 0.5
  touch "$APP3/stop"
  wait "$PROBE_PID"
  read -r probes longest _ <"$S/gaps"
  # A window that stops repainting while it exports leaves the area uncovered for
  # seconds; the figure to reach (0.25 s) is measured by bench/window_xvfb.sh.
  if [ -z "${longest:-}" ] || [ "$(echo "$longest > 2000" | bc)" = 1 ]; then
    fail "the window did not repaint during the export: longest wait ${longest:-?} ms ($probes probes)"
  else
    say "repainted during the export: $probes probes, longest wait $longest ms"
  fi
  # The focus is back on "rekurzia" after each command, so each key exports again.
  for key in space Return KP_Enter; do
    rm -f "$APP3/paratest.vtk"
    timeout 5 xdotool key "$key"
    wait_for_file "key $key on the focused button"
  done
  no_message_box "after the exports by key"
  stop_process "$APP_PID" quadmesh
  APP_PID=
fi

# ---------------------------------------------------------------------------
# A file system of 512 KiB that the export fills part-way through its scan. Only
# root may mount one; others skip this phase.
say "phase 4: the disk fills up during 'rekurzia'"
APP4="$S/run4"
mkdir -p "$APP4"
if [ "$(id -u)" != 0 ] || ! mount -t tmpfs -o size=512k tmpfs "$APP4" 2>/dev/null; then
  say "skipped: mounting a small file system needs root"
else
  echo "$APP4" >>"$S/mounts"
  # 256 x 256 random colours: a mesh of megabytes. The preview's last visible
  # corner (from Image2's 768, 768) is in the quadrant the scan does last.
  python3 - "$APP4/test.bmp" <<'PY'
import os, struct, sys
side = 256
pixels = os.urandom(side * side * 3)
header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
info = struct.pack("<IiiHHIIiiII", 40, side, side, 1, 24, 0, len(pixels), 0, 0, 0, 0)
open(sys.argv[1], "wb").write(header + info + pixels)
PY
  printf 'an earlier mesh\r\n' >"$APP4/paratest.vtk"
  cp "$APP4/paratest.vtk" "$S/earlier.vtk"
  if start_app "$APP4"; then
    click_control '"rekurzia" (Button2)' 10 36 75 25
    box=$(timeout 20 xdotool search --sync --onlyvisible --name '^quadmesh$' 2>/dev/null | head -n1)
    if [ -z "$box" ]; then
      fail "no message box within 20 s of 'rekurzia' on a full disk"
    else
      say "message box $box open"
      cat >"$S/full-disk.checks" <<'EOF'
colours image2 770 770 29 29 3 100000 the scan's last quadrant drawn before the box
colours client 846 10 437 427 1 1 Memo2 hidden
EOF
      wait_for_screen full-disk "$S/full-disk.checks" 5 && say "the whole preview drawn, Memo2 hidden"
      timeout 5 xdotool key --window "$box" Return
      sleep 0.5
      no_message_box "after closing the full disk's box"
      kill -0 "$APP_PID" 2>/dev/null || fail "the program ended after the full disk's box"
    fi
    cmp -s "$APP4/paratest.vtk" "$S/earlier.vtk" || fail "the earlier paratest.vtk was not kept"
    leftovers=$(ls -A "$APP4" | grep -vx -e test.bmp -e paratest.vtk -e app.log)
    [ -z "$leftovers" ] || fail "files left behind on the full disk: $leftovers"
    stop_process "$APP_PID" quadmesh
    APP_PID=
  fi
  umount "$APP4" && : >"$S/mounts"
fi

if [ $FAILED -eq 0 ]; then
  say "PASS"
  exit 0
fi
exit 1
