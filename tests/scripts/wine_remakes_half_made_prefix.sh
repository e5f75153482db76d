#!/usr/bin/env bash
# Usage: wine_remakes_half_made_prefix.sh <project root> <scratch folder>
# Leaves a Wine prefix half-made, as a start that was cut short does: its time stamp and a system32
# that holds only winedevice.exe, so that Wine takes it for made and loads no program. scripts/wine,
# run from a copy of the project's scripts, must make it anew and run the program, then again.
set -euo pipefail
root=$1 scratch=$2
prefix=$scratch/build/wine
rm -rf "$scratch"
mkdir -p "$scratch/scripts" "$prefix/drive_c/windows/system32"
cp "$root/scripts/wine" "$scratch/scripts/"
touch "$prefix/drive_c/windows/system32/winedevice.exe"
stat -c %Y "$(dirname "$(command -v wine)")/../share/wine/wine.inf" >"$prefix/.update-timestamp"
cleanup() {
    WINEPREFIX=$prefix wineserver -k &>/dev/null || true
    WINEPREFIX=$prefix wineserver -w &>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

for run in first second; do
    said=$("$scratch/scripts/wine" cmd /c echo "$run run" 2>&1) || {
        echo "the $run run failed: $said" >&2
        exit 1
    }
    if [[ $said != *"$run run"* ]]; then
        echo "the $run run said: $said" >&2
        exit 1
    fi
done
[[ -e $prefix/drive_c/windows/system32/kernel32.dll ]]
