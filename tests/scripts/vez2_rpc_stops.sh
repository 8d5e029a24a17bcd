#!/usr/bin/env bash
# Two capture-program clients watch looping and guiding end on the real
# program looping a seeded simulator.
source "$(dirname "$0")/../support/script_lib.sh"
rpc_check "Simulator stops" rpc_stops.py
