#!/usr/bin/env bash
# Runs the GTK host check from a scratch directory (its page storage lands
# beside it) with a temporary directory whose name needs escaping in a URL.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tmp dir #1"
cp "$1" "$work/host-check"
cd "$work"
export TMPDIR="$work/tmp dir #1"
echo "--- page from the page file"
timeout 120 "$here/with_xvfb.sh" ./host-check
echo "--- page from its text"
timeout 120 "$here/with_xvfb.sh" ./host-check inline
