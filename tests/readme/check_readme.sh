#!/usr/bin/env bash
# The README's commands, run against an installation of a build:
#
#   bash tests/readme/check_readme.sh BUILD_FOLDER
#
# 1. Installs the build with the project's install rules into a scratch prefix
#    (cmake --install --prefix) and checks what a user gets there: both
#    programs, their man pages, the desktop entry, its icon and its command.
# 2. Runs every line of every ```sh block of README.md, in order, in a scratch
#    folder that holds a copy of samples/test.bmp, with the installation's bin/
#    first on the PATH; each line on its own under `bash -e -o pipefail`, with
#    standard input from /dev/null and a time limit. A line ending in a
#    backslash goes on in the next one; blank lines and # comments are skipped.
# 3. The set-up section shows the two set-up commands, indented (bash
#    tools/run.sh is proven by the end-to-end window test, bash tools/test.sh by
#    CI). The ```bash blocks hold the uninstall line, which runs here in a scratch
#    checkout on the scratch installation's manifest and must leave none of its
#    files behind. Any other line in a ```bash block is an error, so that no
#    command escapes every check.
# 4. Every relative link of README.md and docs/*.md leads to a file.
#
# Exit status 0 when all holds; 1 with every failure listed. The scratch folder
# is kept when something failed.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:?usage: check_readme.sh BUILD_FOLDER}
build=$(cd "$build" && pwd)
readme=$root/README.md
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quadmesh-readme.XXXXXX")
prefix=$scratch/prefix
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The lines of README.md's blocks fenced ```LANGUAGE, as "LINE-NUMBER<TAB>COMMAND",
# continuation lines joined.
block_lines() {
  python3 - "$readme" "$1" <<'PY'
import sys
path, want = sys.argv[1], sys.argv[2]
language, pending, start = None, "", 0
for number, line in enumerate(open(path, encoding="utf-8"), 1):
    line = line.rstrip("\n")
    if line.lstrip().startswith("```"):
        language = (line.strip()[3:].strip() or "text") if language is None else None
        continue
    if language != want:
        continue
    if not pending:
        start = number
        if not line.strip() or line.lstrip().startswith("#"):
            continue
    if line.endswith("\\"):
        pending += line[:-1]
        continue
    print("%d\t%s" % (start, pending + line))
    pending = ""
PY
}

# ---- 1. the installation ----
if ! cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1; then
  cat "$scratch/install.log"
  fail "cmake --install $build --prefix $prefix"
  echo "scratch folder kept: $scratch"
  exit 1
fi
gui=0
grep -q '^QUADMESH_GUI:BOOL=ON' "$build/CMakeCache.txt" && gui=1

programs=(quadmesh-export)
[ $gui -eq 1 ] && programs+=(quadmesh)
for program in "${programs[@]}"; do
  [ -x "$prefix/bin/$program" ] || fail "$program is not installed in $prefix/bin"
  page=$prefix/share/man/man1/$program.1
  if [ ! -f "$page" ]; then
    fail "no man page $page"
  elif ! warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) ||
    [ -n "$warnings" ]; then
    fail "man page $page does not render cleanly: $warnings"
  fi
done

if [ $gui -eq 1 ]; then
  entry=$prefix/share/applications/quadmesh.desktop
  icon=$prefix/share/icons/hicolor/256x256/apps/quadmesh.png
  if [ ! -f "$entry" ]; then
    fail "no desktop entry $entry"
  else
    # desktop-file-utils is one of the test command's packages: no skip without it.
    if ! command -v desktop-file-validate >/dev/null; then
      fail "desktop-file-validate is not installed (desktop-file-utils)"
    else
      desktop-file-validate "$entry" || fail "desktop-file-validate $entry"
    fi
    start=$(sed -n 's/^Exec="\(.*\)"$/\1/p' "$entry")
    case $start in
      "$prefix"/*) [ -x "$start" ] || fail "the desktop entry's command $start is not executable" ;;
      *) fail "the desktop entry's command '$start' is not in the prefix $prefix" ;;
    esac
    grep -qx 'Icon=quadmesh' "$entry" || fail "the desktop entry names no icon 'quadmesh'"
  fi
  python3 - "$icon" <<'PY' || fail "the icon $icon is not a 256 x 256 PNG"
import struct, sys
head = open(sys.argv[1], "rb").read(24)
sys.exit(0 if head[:8] == b"\x89PNG\r\n\x1a\n" and struct.unpack(">II", head[16:24]) == (256, 256) else 1)
PY
  # The entry's command starts the window in ~/quadmesh with the sample picture:
  # on Qt's offscreen platform it keeps running until the time limit ends it.
  if [ -x "${start:-}" ]; then
    mkdir -p "$scratch/home"
    HOME=$scratch/home QT_QPA_PLATFORM=offscreen timeout 5 "$start" >"$scratch/entry.log" 2>&1
    status=$?
    [ $status -eq 124 ] || fail "the desktop entry's command ended with status $status: $(cat "$scratch/entry.log")"
    cmp -s "$scratch/home/quadmesh/test.bmp" "$root/samples/test.bmp" ||
      fail "the desktop entry's command did not put the sample picture in ~/quadmesh"
  fi
fi

# ---- 2. the examples ----
# The Python module as installed under the prefix (lib/python3.X/dist-packages),
# for Debian's python3, which the examples run ahead of any other on the PATH.
python_path=$(find "$prefix" -path '*/dist-packages/quadmesh/__init__.py' 2>/dev/null | head -n 1)
python_path=${python_path:+$(dirname "$(dirname "$python_path")")}
work=$scratch/work
mkdir -p "$work"
cp "$root/samples/test.bmp" "$work/"
examples=0
while IFS=$'\t' read -r number line; do
  examples=$((examples + 1))
  if ! (cd "$work" && PATH="$prefix/bin:/usr/bin:$PATH" PYTHONPATH="$python_path" \
          timeout 60 bash -e -o pipefail -c "$line" \
    </dev/null >"$scratch/out" 2>"$scratch/err"); then
    fail "README.md line $number: $line"
    sed 's/^/  stdout: /' "$scratch/out" | head -n 20
    sed 's/^/  stderr: /' "$scratch/err" | head -n 20
  fi
done < <(block_lines sh)
[ $examples -gt 0 ] || fail "README.md has no \`\`\`sh block: nothing to run"

# ---- 3. the commands run from the checkout ----
uninstall=0
while IFS=$'\t' read -r number line; do
  case $line in
    "bash tools/run.sh" | "bash tools/test.sh") ;;
    *install_manifest.txt*)
      uninstall=1
      checkout=$scratch/checkout
      mkdir -p "$checkout/build/app"
      cp "$build/install_manifest.txt" "$checkout/build/app/"
      (cd "$checkout" && bash -e -o pipefail -c "$line" </dev/null) ||
        fail "README.md line $number (uninstall): $line"
      left=$(find "$prefix" ! -type d | head -n 5)
      [ -z "$left" ] || fail "README.md line $number (uninstall) left files behind: $left"
      ;;
    *) fail "README.md line $number: '$line' is in a \`\`\`bash block but no check runs it" ;;
  esac
done < <(block_lines bash)
[ $uninstall -eq 1 ] || fail "README.md shows no uninstall line (one using install_manifest.txt)"
setup=$(sed -n '/^## Set-up/,/^## /p' "$root/README.md" | grep '^    ' | sed 's/^ *//')
[ "$setup" = $'bash tools/run.sh\nbash tools/test.sh' ] ||
  fail "README.md's set-up section must show exactly the two indented set-up commands, not: $setup"

# ---- 4. the links between the pages ----
python3 - "$root" <<'PY' || fail "README.md or docs/ link to files that do not exist"
import glob, os, re, sys
root, broken = sys.argv[1], 0
for page in [os.path.join(root, "README.md")] + sorted(glob.glob(os.path.join(root, "docs", "*.md"))):
    for target in re.findall(r"\]\(([^)#\s]+)", open(page, encoding="utf-8").read()):
        if "://" not in target and not os.path.exists(os.path.join(os.path.dirname(page), target)):
            print("  %s: %s" % (os.path.relpath(page, root), target))
            broken += 1
sys.exit(1 if broken else 0)
PY

if [ $failures -ne 0 ]; then
  echo "readme: $failures failures (scratch folder kept: $scratch)"
  exit 1
fi
rm -rf "$scratch"
echo "readme: installed files as expected, $examples example lines passed, uninstall leaves nothing, links lead to files"
