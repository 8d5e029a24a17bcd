#!/usr/bin/env python3
"""Prints an instance number whose two ports (the command server's 4299 + n
and the event server's 4399 + n) are free right now, as the C++ tests choose
theirs (support/free_instance.cpp): copies of the program may run on any
instance beside the checks."""
import os
import socket
import sys


def free(port):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        s.bind(("0.0.0.0", port))
        return True
    except OSError:
        return False
    finally:
        s.close()


# Candidates 10000 + 200 k + r with r < 100: the command port of one is never
# the event port of another.
CANDIDATES = 255 * 100
start = os.getpid() % CANDIDATES
for i in range(CANDIDATES):
    c = (start + i) % CANDIDATES
    n = 10000 + 200 * (c // 100) + c % 100
    if free(4299 + n) and free(4399 + n):
        print(n)
        sys.exit(0)
sys.exit("no instance with free ports")
