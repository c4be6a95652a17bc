#!/bin/sh
# Takes the project into a parent build, by add_subdirectory and by FetchContent, and fails
# unless the parent configures without GoogleTest, builds, runs the program as
# $<TARGET_FILE:syscall_amd64>, gets none of this project's tests, and gains no cache entry
# without this project's prefix.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

configure() {
	cmake -S "$root/tests/embedding" -B "$scratch/$1" -G Ninja -DSYSCALL_AMD64_SOURCE="$root" \
		-DEMBED_WITH="$1" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON --no-warn-unused-cli >/dev/null
	sed -n 's/^\([A-Za-z_][A-Za-z0-9_]*\):.*/\1/p' "$scratch/$1/CMakeCache.txt" | sort >"$scratch/$1.cache"
}

configure none
status=0
for method in add_subdirectory FetchContent; do
	configure "$method"
	cmake --build "$scratch/$method" >/dev/null
	tests=$(cd "$scratch/$method" && ctest -N | sed -n 's/^Total Tests: //p')
	added=$(comm -13 "$scratch/none.cache" "$scratch/$method.cache" |
		grep -v -e '^SYSCALL_AMD64_' -e '^FETCHCONTENT_' -e '^syscall_amd64_' || true)
	if [ "$tests" != 1 ]; then
		echo "embedding: with $method the parent has $tests tests, not its own one" >&2
		status=1
	elif [ -n "$added" ]; then
		echo "embedding: with $method the parent's cache gains unprefixed entries:" $added >&2
		status=1
	elif ! (cd "$scratch/$method" && ctest --output-on-failure >/dev/null); then
		echo "embedding: with $method the parent's test of the line fails" >&2
		status=1
	else
		echo "embedding: $method builds the program for its parent, and nothing else"
	fi
done
exit $status
