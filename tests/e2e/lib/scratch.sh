# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the end-to-end helpers: a scratch folder in $tmp, and at the end every process the
# script started stopped (the program first, the display servers last) and the folder removed,
# however the script ends.
tmp=$(mktemp -d)
# Set to keep the scratch folder, with its screenshots and logs, after a failure.
keep_tmp=""
e2e_cleanup() {
    local pid
    for pid in "${app_pid:-}" "${clip_pid:-}" "${tray_pid:-}" "${xvfb_pid:-}" "${weston_pid:-}"; do
        if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
    done
    if [ -n "$keep_tmp" ]; then
        echo "files kept in $tmp"
    else
        rm -rf "$tmp"
    fi
}
trap e2e_cleanup EXIT
