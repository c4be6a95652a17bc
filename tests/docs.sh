#!/bin/bash
# Runs what the documents show. Every C block in them compiles as shown, with the seccomp
# example's loader, under strict warnings as errors. The seccomp example's command writes the
# filter, and keeps the one there was, leaving nothing else, when either end of its pipe fails:
# the program, though it wrote the whole line, or the example.
# Usage: tests/docs.sh BUILD_DIR   (a build tree with the seccomp example)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$root"

# blocks LANG FILE...: each block of LANG, as scratch/LANG-N.
blocks() {
	local lang=$1
	shift
	awk -v lang="$lang" -v out="$scratch/$lang-" '
		$0 == "```" lang { n++; inside = 1; next }
		inside && $0 == "```" { inside = 0; next }
		inside { print > (out n) }' "$@"
}

blocks c $(find . -path ./build -prune -o -path ./.git -prune -o -name '*.md' -print)
for block in "$scratch"/c-*; do
	cp "$block" "$block.c"
	${CC:-cc} -std=c11 -Wall -Wextra -Wpedantic -Werror -I examples/seccomp_filter -o "$block.out" \
		"$block.c" examples/seccomp_filter/load_filter.c ||
		{ echo "docs: this C block does not compile:" >&2; cat "$block" >&2; exit 1; }
done
echo "docs: the $(ls "$scratch"/c-*.c | wc -l) C blocks compile as shown"

blocks bash examples/seccomp_filter/README.md
command=$(cat "$scratch/bash-1")
line=$("$build/syscall_amd64")
filter=$(mktemp -p "$scratch")
printf '%s\n' "$line" | "$build/examples/seccomp_filter/syscall_amd64_seccomp_filter" >"$filter"

# run NAME PRODUCER CONSUMER: the command with those programs, in a build tree of its own,
# scratch/run, which holds only what the command leaves there.
run() {
	local bin=$scratch/$1
	mkdir -p "$bin/examples/seccomp_filter" "$scratch/run"
	cp "$2" "$bin/syscall_amd64"
	cp "$3" "$bin/examples/seccomp_filter/syscall_amd64_seccomp_filter"
	local here=${command//build\/release\/syscall_amd64 /$bin/syscall_amd64 }
	here=${here//build\/release\/examples/$bin/examples}
	(cd "$scratch" && bash -c "${here//build\/release\//run/}") 2>/dev/null
}
printf '#!/bin/sh\necho "%s"\nexit 1\n' "$line" >"$scratch/failing-program"
printf '#!/bin/sh\nhead -c 100 >/dev/null\nhead -c 100 "%s"\nexit 1\n' "$filter" >"$scratch/failing-example"
chmod +x "$scratch"/failing-*

run whole "$build/syscall_amd64" "$build/examples/seccomp_filter/syscall_amd64_seccomp_filter"
cmp "$scratch/run/filter.bpf" "$filter"
for failing in "program $scratch/failing-program $build/examples/seccomp_filter/syscall_amd64_seccomp_filter" \
	"example $build/syscall_amd64 $scratch/failing-example"; do
	set -- $failing
	if run "$@"; then
		echo "docs: the seccomp example's command succeeds though the $1 fails" >&2
		exit 1
	fi
	cmp "$scratch/run/filter.bpf" "$filter"
	[ "$(ls "$scratch/run")" = filter.bpf ] || { echo "docs: the failed command left $(ls "$scratch/run")" >&2; exit 1; }
done
echo "docs: the seccomp example's command writes the filter, and keeps it when either end fails"
