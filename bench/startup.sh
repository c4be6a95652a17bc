#!/bin/sh
# Start-up cost of the release (glibc) and musl builds against two bounds, in one interleaved
# run: the floor, a minimal static glibc C program that writes the same line, and the limit,
# a program with no C library that only writes the line and exits.
# Exit status 1 where an instruction budget is missed.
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
# so every program is copied the same way, and run under the same short name length. The
# control is a second copy of the release build: its distance from the release row is the noise.
programs="release musl floor limit control"
cp "$out/release/syscall_amd64" "$out/run/release"
cp "$out/release/syscall_amd64" "$out/run/control"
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

# Instructions repeat run for run, so their budgets are checked and a miss is exit status 1;
# wall time is one machine's, shown beside the control's noise for whoever reads it to judge.
times=$("$out/walltime" "$runs" $(for program in $programs; do echo "./$program"; done))
{
	for program in $programs; do
		echo "$program $(instructions "$program")"
	done
	echo "$times"
} | awk -v runs="$runs" -v count="$(echo $programs | wc -w)" '
	NR <= count { name[NR] = $1; ir[NR] = $2; at[$1] = NR; next }
	{ us[NR - count] = $1; faults[NR - count] = $2 }
	END {
		f = at["floor"]; l = at["limit"]; r = at["release"]; m = at["musl"]
		printf "%d runs each, in a new order each round, into a pipe that is read; instructions by callgrind with an empty environment\n\n", runs
		printf "%-8s %12s %7s %8s   %-22s %-22s\n", "", "instructions", "faults", "wall us",
			"vs floor (ir/flt/wall)", "vs limit (ir/flt/wall)"
		for (i = 1; i <= count; i++)
			printf "%-8s %12d %7d %8.1f   %6.2f %6.2f %6.2fx   %7.1f %5.2f %5.2fx\n", name[i], ir[i],
				faults[i], us[i], ir[i] / ir[f], faults[i] / faults[f], us[i] / us[f],
				ir[i] / ir[l], faults[i] / faults[l], us[i] / us[l]
		release_budget = 2; musl_budget = 1200
		release_missed = ir[r] / ir[f] > release_budget; musl_missed = ir[m] > musl_budget
		printf "\nrelease: %.2fx the floor'"'"'s instructions, budget %.2fx: %s\n", ir[r] / ir[f],
			release_budget, (release_missed ? "MISSED" : "within")
		printf "musl:    %d instructions, budget %d: %s\n", ir[m], musl_budget, (musl_missed ? "MISSED" : "within")
		printf "wall time against the floor: release %.2fx, musl %.2fx (%.2fx the limit'"'"'s)\n",
			us[r] / us[f], us[m] / us[f], us[m] / us[l]
		printf "control: a second copy of release, %.3fx its wall time: differences of that size are noise\n",
			us[at["control"]] / us[r]
		exit release_missed || musl_missed
	}'
