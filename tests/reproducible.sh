#!/bin/sh
# Builds the program twice, from two copies of this tree at different paths,
# and fails unless the executables are byte for byte the same: the release
# build, and one with debug information as a distribution packages it. Then
# packages both release builds with SOURCE_DATE_EPOCH set to the commit's time,
# and fails unless the .deb and the .tar.gz are the same too.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
copies="one/a second/copy-with-a-longer-name"
epoch=$(git -C "$root" log -1 --format=%ct)

for copy in $copies; do
	mkdir -p "$scratch/$copy"
	(cd "$root" && git ls-files -z | xargs -0 cp --parents -t "$scratch/$copy")
	(
		cd "$scratch/$copy"
		cmake --preset release -DSYSCALL_AMD64_BUILD_TESTS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON --no-warn-unused-cli >/dev/null
		cmake --build --preset release >/dev/null
		(cd build/release && SOURCE_DATE_EPOCH=$epoch cpack -G "DEB;TGZ" -B "$PWD/packages" >/dev/null)
		cmake --preset release -B build/debuginfo -DSYSCALL_AMD64_BUILD_TESTS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON --no-warn-unused-cli -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
		cmake --build build/debuginfo >/dev/null
	)
done

status=0
for build in release debuginfo; do
	set -- $copies
	first=$scratch/$1/build/$build/syscall_amd64
	second=$scratch/$2/build/$build/syscall_amd64
	if cmp -s "$first" "$second"; then
		echo "reproducible: $build builds from two paths are identical"
	else
		echo "reproducible: $build builds from two paths differ" >&2
		status=1
	fi
done
set -- $copies
for package in "$scratch/$1"/build/release/packages/*.deb "$scratch/$1"/build/release/packages/*.tar.gz; do
	name=$(basename "$package")
	if cmp -s "$package" "$scratch/$2/build/release/packages/$name"; then
		echo "reproducible: $name from two paths is identical"
	else
		echo "reproducible: $name from two paths differs" >&2
		status=1
	fi
done
exit $status
