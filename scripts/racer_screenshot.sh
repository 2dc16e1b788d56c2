#!/usr/bin/env bash
# The screenshot script's older name, kept for its callers: see scripts/screenshot.sh.
exec bash "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/screenshot.sh" "$@"
