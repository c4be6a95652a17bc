#!/bin/sh
# Takes the project into a parent build, by add_subdirectory, by FetchContent, by find_package
# from an install prefix, and into a parent that cross-compiles for aarch64 (where
# g++-aarch64-linux-gnu and qemu-aarch64 are installed): by add_subdirectory, run under the
# emulator, and by find_package of a copy built for this machine. It fails unless the parent
# configures without GoogleTest, builds, runs the program as syscall_amd64::syscall_amd64 in a
# custom command to get the line, gets none of this project's tests, and gains no cache entry
# without this project's prefix.
set -eu

root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

configure() {
	name=$1
	shift
	cmake -S "$root/tests/scripts/embedding" -B "$scratch/$name" -G Ninja -DSYSCALL_AMD64_SOURCE="$root" \
		-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON --no-warn-unused-cli "$@" >"$scratch/$name.log" 2>&1 ||
		{ cat "$scratch/$name.log" >&2; return 1; }
	sed -n 's/^\([A-Za-z_][A-Za-z0-9_]*\):.*/\1/p' "$scratch/$name/CMakeCache.txt" | sort >"$scratch/$name.cache"
}

# An installed copy to find.
cmake -S "$root" -B "$scratch/installed-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
	-DSYSCALL_AMD64_BUILD_TESTS=OFF -DSYSCALL_AMD64_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$scratch/installed-build" >/dev/null
cmake --install "$scratch/installed-build" --prefix "$scratch/prefix" >/dev/null

methods="add_subdirectory FetchContent find_package"
if command -v aarch64-linux-gnu-g++ >/dev/null && command -v qemu-aarch64 >/dev/null; then
	methods="$methods cross cross_host_copy"
else
	echo "embedding: no g++-aarch64-linux-gnu or qemu-aarch64 here; the cross-compiling parent is skipped"
fi

configure none -DEMBED_WITH=none
status=0
for method in $methods; do
	case $method in
	find_package) configure "$method" -DEMBED_WITH=find_package -DCMAKE_PREFIX_PATH="$scratch/prefix" ;;
	cross)
		configure "$method" -DEMBED_WITH=add_subdirectory -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
			-DCMAKE_CROSSCOMPILING_EMULATOR=qemu-aarch64
		;;
	cross_host_copy)
		configure "$method" -DEMBED_WITH=find_package -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
			-Dsyscall_amd64_DIR="$scratch/prefix/lib/cmake/syscall_amd64"
		;;
	*) configure "$method" -DEMBED_WITH="$method" ;;
	esac
	cmake --build "$scratch/$method" >"$scratch/$method.log" 2>&1 || { cat "$scratch/$method.log" >&2; status=1; continue; }
	tests=$(cd "$scratch/$method" && ctest -N | sed -n 's/^Total Tests: //p')
	added=$(comm -13 "$scratch/none.cache" "$scratch/$method.cache" |
		grep -v -e '^SYSCALL_AMD64_' -e '^FETCHCONTENT_' -e '^syscall_amd64_' || true)
	case $method in
	find_package) added=$(echo "$added" | grep -v -x CMAKE_PREFIX_PATH || true) ;;
	cross*) added=$(echo "$added" | grep -v -e '^CMAKE_' || true) ;;
	esac
	# A host with qemu's binfmt handler would run a bare path too: the command must name the emulator.
	if [ "$method" = cross ] && ! ninja -C "$scratch/$method" -t commands parent_syscalls | grep -q 'qemu-aarch64 '; then
		echo "embedding: the cross-compiling parent does not run the program under its emulator" >&2
		status=1
	fi
	if [ "$tests" != 1 ]; then
		echo "embedding: with $method the parent has $tests tests, not its own one" >&2
		status=1
	elif [ -n "$added" ]; then
		echo "embedding: with $method the parent's cache gains unprefixed entries:" $added >&2
		status=1
	elif ! (cd "$scratch/$method" && ctest --output-on-failure >/dev/null); then
		echo "embedding: with $method the parent's custom command does not get the line" >&2
		status=1
	else
		echo "embedding: $method gives the parent syscall_amd64::syscall_amd64 and nothing else"
	fi
done
exit $status
