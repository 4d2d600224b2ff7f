#!/usr/bin/env bash
# A package on a network share, as far as Wine shows it; the share
# \\server\share is a link in the prefix's dosdevices\unc folder. A UNC
# package folder resolves: the preview's plan of it is the plan of the same
# files by their local path, and what the launcher runs from there. A cmd
# started in a UNC folder keeps it current here (Windows' cmd starts in the
# Windows folder instead). The tools' volume operations answer as recorded
# below; Wine answers DRIVE_FIXED where Windows answers DRIVE_REMOTE, so
# the drive type is held to the host's unit tests.
. "$(dirname "$0")/lib.sh"

share=$WORK/share
rm -f "$WINEPREFIX/dosdevices/n:"  # made below; the prefix is kept
mkdir -p "$share" "$WINEPREFIX/dosdevices/unc/server"
ln -sfn "$share" "$WINEPREFIX/dosdevices/unc/server/share"
unc='\\server\share\pkg'

reg_reset
reg_set 64 'SOFTWARE\Dorvik\Kesmar 21' 'Install Version' REG_SZ 21.0
new_package "$share/pkg"
add_patch x64/corefix.exe
add_patch x64/second.exe
add_patch Common/tool.exe
add_patch Common/Redist/other.exe

# The preview beside neither folder, so that both plans see the same files.
mkdir -p "$WORK/preview"
cp "$(dirname "$PATCHLAUNCHER_EXE")/PatchPreview.exe" "$WORK/preview/"
plan() {
  set +e
  timeout 120 wine "$WORK/preview/PatchPreview.exe" --json "$1" </dev/null \
    2>"$WORK/preview.err" | tr -d '\r' >"$2"
  expect "preview status of $1" "${PIPESTATUS[0]}" 0
  set -e
}
plan "$unc" "$WORK/unc.json"
plan "$(winpath "$share/pkg")" "$WORK/local.json"
run_package
ran | sed 's/ @ .*//' >"$WORK/ran.txt"

# The plans name the same patches, decisions and start folder; the share's
# names its package by the UNC path; the launcher ran what both plan.
verdict=$(/usr/bin/python3 - "$WORK/unc.json" "$WORK/local.json" \
  "$WORK/ran.txt" <<'PY'
import json, sys
unc, local = (json.load(open(p, encoding="utf-8")) for p in sys.argv[1:3])
ran = [l.lower() for l in open(sys.argv[3], encoding="utf-8").read().split("\n") if l]
def decisions(plan):
    return [(p["path"], p["run"]) for p in plan["patches"]], plan["start_folder"]
runs = [p["path"].lower() for p in unc["patches"] if p["run"]]
if unc["package"] != "\\\\server\\share\\pkg\\":
    print("the share's plan has the package %r" % unc["package"])
elif decisions(unc) != decisions(local):
    print("share %r, local %r" % (decisions(unc), decisions(local)))
elif len(runs) != 4 or runs != ran:
    print("the share's plan runs %r, the launcher ran %r" % (runs, ran))
else:
    print("same")
PY
)
expect "the plan of the share is that of the local path and of the run" \
  "$verdict" same

# What the share's plan says of where it lies, and the local plan does not:
# copy it to a local folder, and on Windows the patches start in the
# Windows folder.
where() {
  /usr/bin/python3 -c '
import json, sys
plan = json.load(open(sys.argv[1], encoding="utf-8"))
codes = [f["code"] for f in plan["findings"] if f["code"] == "package_on_network"]
print(codes, plan["starts_in_windows_folder"])
' "$1"
}
expect "the share's plan" "$(where "$WORK/unc.json")" "['package_on_network'] True"
expect "the local plan" "$(where "$WORK/local.json")" "[] False"
set +e
timeout 120 wine "$WORK/preview/PatchPreview.exe" "$unc" </dev/null 2>/dev/null |
  tr -d '\r' >"$WORK/unc.txt"
set -e
grep -q '^Patches start in  the Windows folder: the scans leave' "$WORK/unc.txt" &&
  pass "the share's table says where the patches start" ||
  fail "the share's table: $(grep '^Patches start in' "$WORK/unc.txt")"

# Under Wine a program started from a share reads its own path as
# UNC\server\share\... (Windows: \\server\share\...), a relative path: the
# launcher, which finds its package by its own path, finds nothing there,
# so it is run from the local path above.
rm -f "$PATCH_LOG_FILE"
wine "$unc\\x64\\corefix.exe" </dev/null >/dev/null 2>&1 || true
expect "Wine's module path of a program on the share" \
  "$(cut -f2 "$PATCH_LOG_FILE" | tr -d '\r')" 'UNC\server\share\pkg\x64\corefix.exe'

# A cmd started while a UNC folder is current, as the launcher starts each
# patch's, keeps it: the patch starts there. Windows' cmd says that UNC
# paths are not supported and starts in the Windows folder instead.
rm -f "$PATCH_LOG_FILE"
wine cmd /c "cd /d $unc\\x64 && C:\\windows\\system32\\cmd.exe /c $unc\\x64\\corefix.exe" \
  </dev/null >/dev/null 2>&1 || true
expect "the current folder of a patch that Wine's cmd starts on the share" \
  "$(cut -f3 "$PATCH_LOG_FILE" | tr -d '\r')" "$unc\\x64"

# A drive letter that Wine's drive settings call a network one. Its own
# folder: Wine names a file by the drive whose folder holds it most closely,
# so a drive of the share's folder would rename the package's files.
mkdir -p "$WORK/drive/pkg"
ln -sfn "$WORK/drive" "$WINEPREFIX/dosdevices/n:"
wine reg add 'HKLM\Software\Wine\Drives' /v n: /d network /f >/dev/null
wineserver -k 2>/dev/null || true

# volume_info.exe's answers, one line each: the volume path, GetDriveTypeW of
# it, IsOnNetworkDrive, GetFileSystemName and ListsInVolumeOrder. Windows
# answers for the share "\\server\share\ 4 1" and the server's file system,
# and for the network drive "N:\ 4 1".
volume() {
  wine "$PROGRAMS/volume_info.exe" "$1" 2>/dev/null | tr -d '\r' | cut -f2 |
    paste -sd' '
}
expect "the volume of drive C:" "$(volume 'C:\windows')" 'C:\ 3 0 NTFS 1'
expect "the volume of drive Z:" "$(volume "$(winpath "$share/pkg")")" \
  'Z:\ 3 0 NTFS 1'
expect "the volume of the share (no volume path under Wine)" \
  "$(volume "$unc")" '- - -1 - 1'
expect "the volume of a network drive (a fixed one to Wine)" \
  "$(volume 'N:\pkg')" 'N:\ 3 0 NTFS 1'
