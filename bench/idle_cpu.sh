#!/usr/bin/env bash
# The CPU time a program waiting at the latitude prompt uses: tavrok in a tmux pane, its user and
# system time read from /proc before and after SECONDS (default 10) of waiting.
#
#   bench/idle_cpu.sh [TAVROK_BINARY] [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tavrok=$(realpath "${1:-$here/../build/release/tavrok}")
seconds=${2:-10}
work=$(mktemp -d "${TMPDIR:-/tmp}/tavrok-idle.XXXXXX")
socket="tavrok-idle-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
cp "$here/../examples/FS-OS.DAT" "$work/"
tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 "cd '$work' && TERM=xterm-256color '$tavrok'; sleep 1"
for ((i = 0; i < 100; i++)); do
    tmux -L "$socket" capture-pane -p | grep -q "Enter Latitude" && break
    sleep 0.05
done
pid=$(pgrep -P "$(tmux -L "$socket" display-message -p '#{pane_pid}')" -f "^$tavrok")
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
sleep "$seconds"
after=$(ticks)
awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" \
    'BEGIN { printf "CPU time while waiting %d s at the prompt: %.3f s (%.3f%% of one core)\n", s, t / hz, 100 * t / hz / s }'
