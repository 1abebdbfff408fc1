#!/usr/bin/env python3
"""Prints the first of COUNT ports in a row, all free, below the kernel's
ephemeral range (10000-32000).

A server's passive data ports live there: a port of the ephemeral range can
be taken at any moment by another connection's own end (or its TIME_WAIT),
and vsftpd ends the session when every port it tries is taken.

    python3 free_ports.py COUNT
"""
import random
import socket
import sys


def free_run(count):
    for _ in range(200):
        first = random.randint(10000, 32000 - count)
        socks = []
        try:
            for port in range(first, first + count):
                sock = socket.socket()
                socks.append(sock)
                sock.bind(("127.0.0.1", port))
        except OSError:
            continue
        finally:
            for sock in socks:
                sock.close()
        return first
    return None


if __name__ == "__main__":
    first = free_run(int(sys.argv[1]))
    if first is None:
        sys.exit("no free run of ports")
    print(first)
