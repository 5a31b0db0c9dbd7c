#!/usr/bin/env bash
# Checks that every file under src/ includes only headers of the folders its layer may use, and
# that every folder is in the layer table. Platform headers (GTK, GDK, GLib, WebKit, X11,
# libsecret, libnotify) belong to the backends in shell/linux only, Win32 headers to those in
# shell/win32 and to files named *_windows.cpp, which the build compiles for Windows alone.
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
  [shell/linux]="shell/linux shell config base"
  [shell/win32]="shell/win32 shell config base"
  [state]="state shell base"
  [api]="api shell base"
  [capture]="capture state shell base"
  [upload]="upload capture api state shell base"
  [app]="app upload capture api state shell config base"
  [.]="app"
)
platform_ok="shell/linux"
platform_re='^[[:space:]]*#[[:space:]]*include[[:space:]]*<(gtk|gdk|gdkx|glib|gio|gobject|webkit2|webkit|jsc|X11|libsecret|libnotify)[/.]'
win32_ok="shell/win32"
win32_re='^[[:space:]]*#[[:space:]]*include[[:space:]]*<(windows|winuser|wingdi|winreg|wincred|winbase|shellapi|shlobj|shlobj_core|shellscalingapi|knownfolders|objbase|combaseapi|dwmapi)\.h>'

faults=0
fault() {
  echo "$1"
  faults=$((faults + 1))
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
    elif [[ ! -f $inc ]]; then
      fault "$file:$n: includes \"$inc\", which is not there"
    fi
  elif [[ $dir != "$platform_ok" && $line =~ $platform_re ]]; then
    fault "$file:$n: a platform header outside $platform_ok: $line"
  elif [[ $dir != "$win32_ok" && $file != *_windows.cpp && ${line,,} =~ $win32_re ]]; then
    fault "$file:$n: a Win32 header outside $win32_ok: $line"
  fi
done < <(grep -rnE --include='*.c' --include='*.cc' --include='*.cpp' --include='*.h' \
  --include='*.hpp' '^[[:space:]]*#[[:space:]]*include' . | sort)

if ((faults)); then
  echo "check_layers: $faults fault(s)"
  exit 1
fi
echo "check_layers: every include stays within its layer"
