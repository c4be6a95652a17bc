#!/bin/sh
# Run by ctest after the tests: one line for each reason tests were skipped, and how many, since
# ctest itself names only the tests. The tests write each skip's reason to LOG as a line.
# Usage: tests/scripts/skip_summary.sh LOG
[ -s "$1" ] || exit 0
sort "$1" | uniq -c | sort -rn | while read -r count reason; do
	[ "$count" = 1 ] && tests=test || tests=tests
	echo "syscall_amd64: $count $tests skipped: $reason"
done
rm -f "$1"
