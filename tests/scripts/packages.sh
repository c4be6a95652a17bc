#!/bin/sh
# Makes the packages in a configured build tree and fails unless the .deb and the .tar.gz, named
# with the project's version, each hold a stripped bin/syscall_amd64 with no .comment, the
# gzipped man page and the CMake package; the program unpacked from the .deb prints the line of
# the build tree's own; lintian finds nothing in the .deb but the missing copyright file (no
# licence has been chosen); and, where rpmbuild made one, the .rpm says what it is, has the
# changelog of CHANGELOG.md and holds those files and no directory of the system's.
# Usage: tests/scripts/packages.sh BUILD_DIR
set -eu

build=$(cd "$1" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
(cd "$build" && cpack -B "$scratch" >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log" >&2; exit 1; }

deb=$(ls "$scratch"/syscall-amd64_"$version"_*.deb)
tgz=$(ls "$scratch"/syscall_amd64-"$version"-Linux-*.tar.gz)
mkdir "$scratch/deb" "$scratch/tgz"
dpkg-deb -x "$deb" "$scratch/deb"
tar -xzf "$tgz" -C "$scratch/tgz"

files="bin/syscall_amd64 share/man/man1/syscall_amd64.1.gz lib/cmake/syscall_amd64/syscall_amd64-config.cmake
lib/cmake/syscall_amd64/syscall_amd64-config-version.cmake lib/cmake/syscall_amd64/syscall_amd64-targets.cmake"
status=0
for root in "$scratch/deb/usr" "$scratch/tgz"/*; do
	for file in $files; do
		[ -f "$root/$file" ] || { echo "packages: ${root#"$scratch"/} lacks $file" >&2; status=1; }
	done
	file -b "$root/bin/syscall_amd64" | grep -q ', stripped' ||
		{ echo "packages: ${root#"$scratch"/}/bin/syscall_amd64 is not stripped" >&2; status=1; }
	! objdump -h "$root/bin/syscall_amd64" | grep -q ' \.comment ' ||
		{ echo "packages: ${root#"$scratch"/}/bin/syscall_amd64 keeps a .comment section" >&2; status=1; }
done
"$build/syscall_amd64" >"$scratch/expected"
"$scratch/deb/usr/bin/syscall_amd64" | cmp -s - "$scratch/expected" ||
	{ echo "packages: the program from $(basename "$deb") does not print the line" >&2; status=1; }
[ $status -ne 0 ] || echo "packages: $(basename "$deb") and $(basename "$tgz") hold the stripped program, its man page and its CMake package"

if command -v lintian >/dev/null; then
	tags=$(lintian --pedantic --no-tag-display-limit "$deb" 2>/dev/null | grep -E '^[EW]: ' | grep -v ': no-copyright-file$' || true)
	if [ -n "$tags" ]; then
		echo "packages: lintian on $(basename "$deb"):" >&2
		echo "$tags" >&2
		status=1
	else
		echo "packages: lintian --pedantic finds no error or warning but no-copyright-file"
	fi
else
	echo "packages: no lintian here; the .deb is not linted"
fi

rpm=$(ls "$scratch"/syscall_amd64-"$version"-1.*.rpm 2>/dev/null || true)
if [ -n "$rpm" ]; then
	info=$(rpm -qip "$rpm")
	# The exported targets have a file for each build type as well, and the package owns its
	# CMake directory.
	listed=$(rpm -qlp "$rpm" | sed 's/-targets-[a-z]*\.cmake$/-targets-TYPE.cmake/' | sort)
	expected=$(for file in $files lib/cmake/syscall_amd64 lib/cmake/syscall_amd64/syscall_amd64-targets-TYPE.cmake; do
		echo "/usr/$file"
	done | sort)
	if echo "$info" | grep -q CPack || ! echo "$info" | grep -q "^Summary *: Print the x86-64 system-call allow-lists"; then
		echo "packages: $(basename "$rpm") does not say what it is:" >&2
		echo "$info" >&2
		status=1
	elif ! rpm -qp --changelog "$rpm" | grep -q "^\* .* - $version-1$" ||
		rpm -qp --changelog "$rpm" | grep -q CPack; then
		echo "packages: $(basename "$rpm")'s changelog is not made from CHANGELOG.md:" >&2
		rpm -qp --changelog "$rpm" >&2
		status=1
	elif [ "$listed" != "$expected" ]; then
		echo "packages: $(basename "$rpm") holds other files than its own:" >&2
		echo "$listed" >&2
		status=1
	else
		echo "packages: $(basename "$rpm") says what it is, has the changelog of CHANGELOG.md and holds its own files alone"
	fi
else
	echo "packages: no rpmbuild here; no .rpm to check"
fi
exit $status
