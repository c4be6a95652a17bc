#!/bin/sh
# Builds the program twice, from two copies of this tree at different paths, and fails unless
# the executables are byte for byte the same: the release build, and one with debug information
# as a distribution packages it. Then runs plain `cpack` in both release builds, with no
# SOURCE_DATE_EPOCH, and fails unless every package (.deb, .tar.gz, .rpm where rpmbuild exists,
# and the source tarball) is the same too. In a git checkout the copies are clones of the commit,
# so the packages take its time; elsewhere, as in a release tarball, they are copies of the
# files, and the packages take CHANGELOG.md's date.
set -eu

root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
copies="one/a second/copy-with-a-longer-name"

for copy in $copies; do
	mkdir -p "$scratch/$copy"
	if [ -e "$root/.git" ]; then
		git clone --quiet "$root" "$scratch/$copy"
	else
		(cd "$root" && find . -path ./build -prune -o -type f -print0 | xargs -0 cp --parents -t "$scratch/$copy")
	fi
	(
		cd "$scratch/$copy"
		cmake --preset release -DSYSCALL_AMD64_BUILD_TESTS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON --no-warn-unused-cli >/dev/null
		cmake --build --preset release >/dev/null
		(cd build/release && env -u SOURCE_DATE_EPOCH cpack -B "$PWD/packages" >/dev/null &&
			env -u SOURCE_DATE_EPOCH cpack --config CPackSourceConfig.cmake -B "$PWD/packages" >/dev/null)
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
for package in "$scratch/$1"/build/release/packages/*.deb "$scratch/$1"/build/release/packages/*.tar.gz \
	"$scratch/$1"/build/release/packages/*.rpm; do
	[ -e "$package" ] || continue
	name=$(basename "$package")
	if cmp -s "$package" "$scratch/$2/build/release/packages/$name"; then
		echo "reproducible: $name from plain cpack in two paths is identical"
	else
		echo "reproducible: $name from plain cpack in two paths differs" >&2
		status=1
	fi
done
exit $status
