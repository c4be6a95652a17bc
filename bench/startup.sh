#!/bin/sh
# Start-up cost of the release (glibc) and musl builds against two bounds, in one interleaved
# run: the floor, a minimal static glibc C program that writes the same line, and the limit,
# a program with no C library that only writes the line and exits.
# Usage: bench/startup.sh [RUNS]   (default 5000 runs of each)
set -eu

runs=${1:-5000}
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build/bench
mkdir -p "$out/run"

for build in release musl; do
	cmake --preset "$build" -B "$out/$build" -DSYSCALL_AMD64_BUILD_TESTS=OFF >/dev/null
	cmake --build "$out/$build" >/dev/null
done
line=$("$out/release/syscall_amd64")
cc -O2 -static -DLINE="\"$line\\n\"" -o "$out/floor" "$root/bench/floor.c"
cc -O2 -static -nostdlib -ffreestanding -fno-stack-protector -DLINE="\"$line\\n\"" -o "$out/limit" \
	"$root/bench/limit.c"
cc -O2 -o "$out/walltime" "$root/bench/walltime.c"

# A binary straight from the linker starts measurably slower than the same bytes rewritten,
# so every program is copied the same way, and run under the same short name length.
programs="release musl floor limit"
cp "$out/release/syscall_amd64" "$out/run/release"
cp "$out/musl/syscall_amd64" "$out/run/musl"
cp "$out/floor" "$out/limit" "$out/run/"
cd "$out/run"
for program in $programs; do
	[ "$(./$program)" = "$line" ] || { echo "startup: $program does not print the line" >&2; exit 1; }
done

# Instructions of a whole run; an empty environment makes the count repeat.
instructions() {
	env -i valgrind --tool=callgrind --callgrind-out-file=/dev/null "./$1" 2>&1 >/dev/null |
		sed -n 's/.*Collected : *//p'
}

times=$("$out/walltime" "$runs" ./release ./musl ./floor ./limit)
{
	for program in $programs; do
		echo "$program $(instructions "$program")"
	done
	echo "$times"
} | awk -v runs="$runs" '
	NR <= 4 { name[NR] = $1; ir[NR] = $2; next }
	{ us[NR - 4] = $1; faults[NR - 4] = $2 }
	END {
		printf "%d interleaved runs each; instructions by callgrind with an empty environment\n\n", runs
		printf "%-8s %12s %7s %8s   %-22s %-22s\n", "", "instructions", "faults", "wall us",
			"vs floor (ir/flt/wall)", "vs limit (ir/flt/wall)"
		for (i = 1; i <= 4; i++)
			printf "%-8s %12d %7d %8.1f   %6.2f %6.2f %6.2fx   %7.1f %5.2f %5.2fx\n", name[i], ir[i],
				faults[i], us[i], ir[i] / ir[3], faults[i] / faults[3], us[i] / us[3],
				ir[i] / ir[4], faults[i] / faults[4], us[i] / us[4]
		printf "\nrelease: %.2fx the floor'"'"'s instructions (at most 2.00x), %.2fx its wall time (at most 1.10x)\n",
			ir[1] / ir[3], us[1] / us[3]
		printf "musl:    %d instructions (at most 1200), %.2fx the floor'"'"'s wall time (at most 0.45x), %.2fx the limit'"'"'s (aim 1.25x)\n",
			ir[2], us[2] / us[3], us[2] / us[4]
	}'
