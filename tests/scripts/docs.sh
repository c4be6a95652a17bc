#!/bin/bash
# Runs what the documents tell a user to run. The seccomp example's loading steps run as written,
# from a project's root: its C and C++ programs, saved where it says, are built and run by its
# commands under warnings as errors, and load the line's filter, from the file or from the header
# xxd makes of it; its trial's commands, in both courses, run on the C program, print the reports
# they show. The README's commands run: building the program alone, the pipeline of its "Using
# the line" and man -l. Its set-up line and its test command are not run here, since CI itself
# installs and runs the test command first. The seccomp example's command writes the filter, and
# keeps the one there was, leaving nothing else, when either end of its pipe fails: the program,
# though it wrote the whole line, or the example.
# Usage: tests/scripts/docs.sh BUILD_DIR   (a build tree with the seccomp example)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$root"

# blocks LANG FILE...: each block of LANG, as scratch/LANG-N.
blocks() {
	local lang=$1
	shift
	awk -v lang="$lang" -v out="$scratch/$lang-" '
		inside && $0 == "```" { inside = 0; next }
		!inside && $0 == "```" lang { n++; inside = 1; next }
		inside { print > (out n) }' "$@"
}

line=$("$build/syscall_amd64")
filter=$(mktemp -p "$scratch")
printf '%s\n' "$line" | "$build/examples/seccomp_filter/syscall_amd64_seccomp_filter" >"$filter"

# The seccomp example's loading steps, as written: each C or C++ block saved where the text
# after it says, then the commands of the sh block after that, run from a project's root that
# holds the loader and the filter the example's command writes, under warnings as errors.
seccomp_readme=examples/seccomp_filter/README.md
blocks c "$seccomp_readme"
blocks cpp "$seccomp_readme"
blocks sh "$seccomp_readme"
mapfile -t saved < <(grep -o 'Saved as `[^`]*`' "$seccomp_readme" | sed 's/Saved as `\(.*\)`/\1/')
mapfile -t programs < <(ls "$scratch"/c-* "$scratch"/cpp-* 2>/dev/null)
mapfile -t steps < <(ls "$scratch"/sh-* 2>/dev/null)
((${#saved[@]} == 2 && ${#programs[@]} == 2 && ${#steps[@]} == 2)) ||
	{ echo "docs: $seccomp_readme has ${#programs[@]} programs, ${#saved[@]} places and ${#steps[@]} steps, not 2 of each" >&2; exit 1; }
project=$scratch/project
mkdir -p "$project/examples/seccomp_filter" "$project/build/release"
cp examples/seccomp_filter/load_filter.[ch] "$project/examples/seccomp_filter/"
cp "$filter" "$project/build/release/filter.bpf"
for i in 0 1; do
	mkdir -p "$(dirname "$project/${saved[$i]}")"
	cp "${programs[$i]}" "$project/${saved[$i]}"
	(cd "$project" && bash -e -c "$(sed 's/-Wall -Wextra/-Wall -Wextra -Werror/g' "${steps[$i]}")") ||
		{ echo "docs: these steps of $seccomp_readme fail:" >&2; cat "${steps[$i]}" >&2; exit 1; }
done
echo "docs: the seccomp example's loading steps run as written, in C and in C++"

# The trial's commands, each course's, run on the C program just built, print the reports shown
# after them.
blocks shell "$seccomp_readme"
blocks text "$seccomp_readme"
for course in 1 2; do
	trial=$(sed "s|build/release/examples/|$build/examples/|" "$scratch/shell-$course")
	report=$(cd "$project" && bash -e -c "$trial" 2>&1 >/dev/null) || true
	if [[ $report == *"this host refuses"* ]]; then
		echo "docs: the trial's report not checked: $report"
	elif [ "$report" = "$(cat "$scratch/text-$course")" ]; then
		echo "docs: the trial's command $course prints the report $seccomp_readme shows"
	else
		echo "docs: the trial's command $course printed, where $seccomp_readme shows another report:" >&2
		echo "$report" >&2
		exit 1
	fi
done

# The README's blocks of commands, as scratch/-N.
blocks "" README.md
ran=0
for block in "$scratch"/-*; do
	case $(cat "$block") in
	"cmake --workflow --preset program && build/program/syscall_amd64")
		[ "$(bash -e "$block" | tail -n 1)" = "$line" ] ||
			{ echo "docs: the README's build of the program alone does not print the line" >&2; exit 1; }
		;;
	"build/release/syscall_amd64 >syscalls.txt && "*)
		mkdir "$scratch/using"
		shown=$(cd "$scratch/using" && bash -e -c "$(sed "s|build/release/|$build/|g" "$block")")
		[ "$(cat "$scratch/using/syscalls.txt")" = "$line" ] &&
			[ "$shown" = "$(echo "$line" | awk -v RS=, '{print $1 + 0}' | sort -nu)" ] ||
			{ echo "docs: the README's use of the line does not print the distinct numbers" >&2; exit 1; }
		;;
	*) continue ;;
	esac
	ran=$((ran + 1))
done
[ "$ran" = 2 ] || { echo "docs: found $ran of the README's 2 commands to run" >&2; exit 1; }
if command -v man >/dev/null; then
	grep -qF 'man -l build/release/syscall_amd64.1' README.md &&
		MANPAGER=cat man -l "$build/syscall_amd64.1" 2>&1 | grep -q 'syscall_amd64' ||
		{ echo "docs: the README's man -l does not show the page" >&2; exit 1; }
	echo "docs: the README's commands run as shown: the program built alone, its use of the line, man -l"
else
	echo "docs: the README's commands run as shown: the program built alone, its use of the line; man -l not, since man is not installed"
fi

blocks bash examples/seccomp_filter/README.md
command=$(cat "$scratch/bash-1")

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
