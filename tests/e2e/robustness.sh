#!/usr/bin/env bash
# Runs that must end well whatever the patches and the package hold.
. "$(dirname "$0")/lib.sh"
reg_reset
