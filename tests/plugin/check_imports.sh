#!/usr/bin/env bash
# Each Windows binary given imports only DLLs that every Windows system has:
# nothing of the MinGW runtime (libstdc++, libgcc, winpthread) and no codec DLL.
set -euo pipefail

system_dlls=(
    advapi32.dll comctl32.dll comdlg32.dll crypt32.dll d2d1.dll d3d11.dll dwmapi.dll
    dwrite.dll dxgi.dll gdi32.dll imm32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll
    opengl32.dll rpcrt4.dll setupapi.dll shell32.dll shlwapi.dll user32.dll version.dll
    winhttp.dll wininet.dll winmm.dll ws2_32.dll wsock32.dll
)
allowed=" ${system_dlls[*]} "

status=0
for binary in "$@"; do
    [[ -f "$binary" ]] || { echo "missing: $binary"; status=1; continue; }
    mapfile -t dlls < <(x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
    echo "$(basename "$binary") imports: ${dlls[*]}"
    [[ ${#dlls[@]} -gt 0 ]] || { echo "  no import table found"; status=1; }
    for dll in "${dlls[@]}"; do
        if [[ "$allowed" != *" $dll "* ]]; then
            echo "  not a Windows system DLL: $dll"
            status=1
        fi
    done
done
exit $status
