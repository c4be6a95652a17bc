#!/bin/sh
# Makes the packages in a configured build tree and fails unless the .deb and the .tar.gz, named
# with the project's version, each hold a stripped bin/syscall_amd64 and the man page, and the
# program unpacked from the .deb prints the line of the build tree's own.
# Usage: tests/packages.sh BUILD_DIR
set -eu

build=$(cd "$1" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
(cd "$build" && cpack -B "$scratch" >/dev/null)

deb=$(ls "$scratch"/syscall-amd64_"$version"_*.deb)
tgz=$(ls "$scratch"/syscall_amd64-"$version"-Linux-*.tar.gz)
mkdir "$scratch/deb" "$scratch/tgz"
dpkg-deb -x "$deb" "$scratch/deb"
tar -xzf "$tgz" -C "$scratch/tgz"

status=0
for root in "$scratch/deb/usr" "$scratch/tgz"/*; do
	for file in bin/syscall_amd64 share/man/man1/syscall_amd64.1; do
		[ -f "$root/$file" ] || { echo "packages: ${root#"$scratch"/} lacks $file" >&2; status=1; }
	done
	file -b "$root/bin/syscall_amd64" | grep -q ', stripped' ||
		{ echo "packages: ${root#"$scratch"/}/bin/syscall_amd64 is not stripped" >&2; status=1; }
done
"$build/syscall_amd64" >"$scratch/expected"
"$scratch/deb/usr/bin/syscall_amd64" | cmp -s - "$scratch/expected" ||
	{ echo "packages: the program from $(basename "$deb") does not print the line" >&2; status=1; }
[ $status -ne 0 ] || echo "packages: $(basename "$deb") and $(basename "$tgz") hold the stripped program and its man page"
exit $status
