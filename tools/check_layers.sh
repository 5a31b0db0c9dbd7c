#!/usr/bin/env bash
# Checks that every file under src/ includes only headers of the folders its layer may use, and
# that every folder is in the layer table. Platform headers (GTK, GDK, GLib, WebKit, X11,
# libsecret, libnotify) belong to the backends in shell/linux only, Win32 headers to those in
# shell/win32 and to files named *_windows.cpp, which the build compiles for Windows alone. A
# file's named namespaces are its folder's (base/ -> base, shell/linux/ -> shell::linux_backend)
# or nested in it.
#
#   tools/check_layers.sh [src folder]      (default: the src/ beside this script's folder)
#
# Prints one line per fault and exits 1 when there is any.
set -euo pipefail
src=${1:-$(cd "$(dirname "$0")/.." && pwd)/src}
cd "$src"

# A folder -> the folders its files may include, itself among them. Bottom to top:
#   base < config < shell < shell/linux, shell/win32 (backends) ; shell < state ; shell < api
#   state < capture < upload (with api) < app (the composition; backends by link only)
declare -A uses=(
  [base]="base"
  [config]="config base"
  [shell]="shell base"
  [shell/linux]="shell/linux shell/linux/gtk shell/linux/x11 shell/linux/wayland shell/linux/portal shell/linux/tray shell/linux/plugins shell/linux/updater shell config base"
  [shell/linux/gtk]="shell/linux shell/linux/gtk shell/linux/x11 shell/linux/wayland shell/linux/portal shell/linux/tray shell/linux/plugins shell/linux/updater shell config base"
  [shell/linux/x11]="shell/linux shell/linux/gtk shell/linux/x11 shell/linux/wayland shell/linux/portal shell/linux/tray shell/linux/plugins shell/linux/updater shell config base"
  [shell/linux/wayland]="shell/linux shell/linux/gtk shell/linux/x11 shell/linux/wayland shell/linux/portal shell/linux/tray shell/linux/plugins shell/linux/updater shell config base"
  [shell/linux/portal]="shell/linux shell/linux/gtk shell/linux/x11 shell/linux/wayland shell/linux/portal shell/linux/tray shell/linux/plugins shell/linux/updater shell config base"
  [shell/linux/tray]="shell/linux shell/linux/gtk shell/linux/x11 shell/linux/wayland shell/linux/portal shell/linux/tray shell/linux/plugins shell/linux/updater shell config base"
  [shell/linux/plugins]="shell/linux shell/linux/gtk shell/linux/x11 shell/linux/wayland shell/linux/portal shell/linux/tray shell/linux/plugins shell/linux/updater shell config base"
  [shell/linux/updater]="shell/linux shell/linux/gtk shell/linux/x11 shell/linux/wayland shell/linux/portal shell/linux/tray shell/linux/plugins shell/linux/updater shell config base"
  [shell/win32]="shell/win32 shell config base"
  [state]="state shell base"
  [api]="api shell base"
  [capture]="capture state shell base"
  [upload]="upload capture api state shell base"
  [app]="app upload capture api state shell config base"
  [.]="app"
)
# The folders whose files may include platform headers.
platform_ok="shell/linux shell/linux/gtk shell/linux/x11 shell/linux/wayland shell/linux/portal shell/linux/tray shell/linux/plugins shell/linux/updater"
# A folder's namespace is its path with :: for /, except these.
declare -A namespace_of=([shell/linux]="shell::linux_backend" [shell/linux/gtk]="shell::linux_backend" [shell/linux/x11]="shell::linux_backend" [shell/linux/wayland]="shell::linux_backend" [shell/linux/portal]="shell::linux_backend" [shell/linux/tray]="shell::linux_backend" [shell/linux/plugins]="shell::linux_backend" [shell/linux/updater]="shell::linux_backend" [shell/win32]="shell::win32_backend")
platform_re='^[[:space:]]*#[[:space:]]*include[[:space:]]*<(gtk|gdk|gdkx|glib|gio|gobject|webkit2|webkit|jsc|X11|libsecret|libnotify)[/.]'
win32_ok="shell/win32"
win32_re='^[[:space:]]*#[[:space:]]*include[[:space:]]*<(windows|winuser|wingdi|winreg|wincred|winbase|shellapi|shlobj|shlobj_core|shellscalingapi|knownfolders|objbase|combaseapi|dwmapi)\.h>'

faults=0
fault() {
  echo "$1"
  faults=$((faults + 1))
}

platform_dir() {  # folder: whether it is one of the backend folders in platform_ok
  local f
  for f in $platform_ok; do [[ $f == "$1" ]] && return 0; done
  return 1
}

allowed() {  # folder, included folder
  local f
  for f in ${uses[$1]}; do [[ $f == "$2" ]] && return 0; done
  return 1
}

# Every file, for the table; then every include line of the C and C++ files.
while IFS= read -r -d '' file; do
  file=${file#./}
  dir=${file%/*}
  [[ $dir == "$file" ]] && dir=.
  [[ -n ${uses[$dir]+set} ]] ||
    fault "$file: its folder '$dir' is not in the layer table of tools/check_layers.sh"
done < <(find . -type f -print0 | sort -z)

while IFS= read -r hit; do
  file=${hit%%:*}
  rest=${hit#*:}
  n=${rest%%:*}
  line=${rest#*:}
  file=${file#./}
  dir=${file%/*}
  [[ $dir == "$file" ]] && dir=.
  [[ -n ${uses[$dir]+set} ]] || continue
  if [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
    inc=${BASH_REMATCH[1]}
    inc_dir=${inc%/*}
    if [[ $inc_dir == "$inc" ]]; then
      fault "$file:$n: includes \"$inc\" without its folder"
    elif [[ -z ${uses[$inc_dir]+set} ]]; then
      fault "$file:$n: includes \"$inc\" from '$inc_dir', which is not in the layer table"
    elif ! allowed "$dir" "$inc_dir"; then
      fault "$file:$n: '$dir' may not include \"$inc\" ('$dir' uses only: ${uses[$dir]})"
    elif [[ ! -f $inc && ! -f $inc.in ]]; then  # <name>.in: CMake makes the header from it
      fault "$file:$n: includes \"$inc\", which is not there"
    fi
  elif ! platform_dir "$dir" && [[ $line =~ $platform_re ]]; then
    fault "$file:$n: a platform header outside $platform_ok: $line"
  elif [[ $dir != "$win32_ok" && $file != *_windows.cpp && ${line,,} =~ $win32_re ]]; then
    fault "$file:$n: a Win32 header outside $win32_ok: $line"
  fi
done < <(grep -rnE --include='*.c' --include='*.cc' --include='*.cpp' --include='*.h' \
  --include='*.hpp' '^[[:space:]]*#[[:space:]]*include' . | sort)

# Each named namespace that is not nested in another named one must be the folder's own or
# inside it; anonymous ones and those nested in a named one are fine. Strings, characters,
# comments and raw strings are skipped so that their braces do not count.
ns_faults() {  # expected namespace, files...
  local ns=$1
  shift
  awk -v ns="$ns" -v q="'" '
    function flush_file() { depth = 0; named = 0; state = "code"; delete kind }
    FNR == 1 { flush_file() }
    {
      line = $0
      pending = ""
      if (state == "code" && match(line, /^[ \t]*(inline[ \t]+)?namespace([ \t]+[A-Za-z_][A-Za-z_0-9:]*)?[ \t]*\{/)) {
        head = substr(line, RSTART, RLENGTH)
        sub(/^[ \t]*(inline[ \t]+)?namespace[ \t]*/, "", head)
        sub(/[ \t]*\{$/, "", head)
        pending = head == "" ? "-" : head
        if (head != "" && named == 0 && head != ns && index(head, ns "::") != 1)
          print FILENAME ":" FNR ": namespace " head " in a folder whose namespace is " ns
      }
      n = length(line)
      for (i = 1; i <= n; i++) {
        c = substr(line, i, 1)
        if (state == "block") {
          if (c == "*" && substr(line, i + 1, 1) == "/") { state = "code"; i++ }
        } else if (state == "string") {
          if (c == "\\") i++
          else if (c == "\"") state = "code"
        } else if (state == "char") {
          if (c == "\\") i++
          else if (c == q) state = "code"
        } else if (state == "raw") {
          if (substr(line, i, length(close_raw)) == close_raw) { i += length(close_raw) - 1; state = "code" }
        } else if (c == "/" && substr(line, i + 1, 1) == "/") {
          break
        } else if (c == "/" && substr(line, i + 1, 1) == "*") {
          state = "block"; i++
        } else if (c == "R" && substr(line, i + 1, 1) == "\"" && substr(line, i - 1, 1) !~ /[A-Za-z0-9_]/) {
          rest = substr(line, i + 2)
          p = index(rest, "(")
          close_raw = ")" substr(rest, 1, p - 1) "\""
          state = "raw"; i += 1 + p
        } else if (c == "\"") {
          state = "string"
        } else if (c == q && substr(line, i - 1, 1) !~ /[A-Za-z0-9_]/) {
          state = "char"
        } else if (c == "{") {
          depth++
          if (pending != "") {
            kind[depth] = pending
            if (pending != "-") named++
            pending = ""
          } else {
            kind[depth] = ""
          }
        } else if (c == "}") {
          if (depth > 0) {
            if (kind[depth] != "" && kind[depth] != "-") named--
            delete kind[depth]
            depth--
          }
        }
      }
    }
  ' "$@"
}

while IFS= read -r -d '' dir; do
  dir=${dir#./}
  [[ $dir == . || -z ${uses[$dir]+set} ]] && continue
  ns=${namespace_of[$dir]:-${dir//\//::}}
  files=()
  for f in "$dir"/*.c "$dir"/*.cc "$dir"/*.cpp "$dir"/*.h "$dir"/*.hpp; do
    [[ -f $f ]] && files+=("$f")
  done
  ((${#files[@]})) || continue
  while IFS= read -r hit; do
    fault "$hit"
  done < <(ns_faults "$ns" "${files[@]}")
done < <(find . -type d -print0 | sort -z)

if ((faults)); then
  echo "check_layers: $faults fault(s)"
  exit 1
fi
echo "check_layers: every include stays within its layer and every namespace in its folder"
