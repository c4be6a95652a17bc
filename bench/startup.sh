#!/bin/sh
# Start-up cost of syscall_amd64 against the floor: a minimal static C program
# that writes the same line with one write(2).
# Usage: bench/startup.sh [RUNS]   (default 5000 runs)
set -eu

runs=${1:-5000}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
out=$root/build/bench

cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
program=$root/build/release/syscall_amd64
floor=$out/floor
mkdir -p "$out"
cc -O2 -static -DLINE="\"$("$program")\\n\"" -o "$floor" "$root/bench/floor.c"
cc -O2 -o "$out/walltime" "$root/bench/walltime.c"

# Instructions of a whole run; an empty environment makes the count repeat.
instructions() {
	env -i valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" 2>&1 >/dev/null |
		sed -n 's/.*Collected : *//p'
}

program_ir=$(instructions "$program")
floor_ir=$(instructions "$floor")
set -- $("$out/walltime" "$runs" "$program" "$floor")
program_us=$1
floor_us=$2

printf '%-14s %12s %14s\n' '' instructions 'median wall us'
printf '%-14s %12s %14s\n' syscall_amd64 "$program_ir" "$program_us"
printf '%-14s %12s %14s\n' floor "$floor_ir" "$floor_us"
awk -v a="$program_ir" -v b="$floor_ir" -v c="$program_us" -v d="$floor_us" \
	'BEGIN { printf "%-14s %11.2fx %13.2fx   (limits 2.00x and 1.10x)\n", "ratio", a / b, c / d }'
