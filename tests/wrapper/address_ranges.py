#!/usr/bin/env python3
"""Address ranges for the address filter lists, made and read back with python's ipaddress.

  address_ranges.py make         the two lists as the page takes them, and "text": the same as address texts
  address_ranges.py read STORE   the lists devsim stored for 863, as address texts, and the two counts

A range is [start, end, type]; an IPv4 address lies in the first four bytes in dotted order, an IPv6 address
in all sixteen in network order.
"""
import ipaddress
import json
import struct
import sys

RANGES = 64
RANGE_SIZE = 40
BLACK = 16
WHITE = BLACK + RANGES * RANGE_SIZE


def page_bytes(address):
    packed = address.packed
    return list(packed) + [0] * (16 - len(packed))


def make():
    lists = {"Blacklist": [], "Whitelist": []}
    text = {"Blacklist": [], "Whitelist": []}
    for n in range(RANGES):
        start = ipaddress.IPv4Address(f"10.{n}.1.1")
        end = ipaddress.IPv4Address(f"10.{n}.1.{200 + n % 50}")
        lists["Blacklist"].append({"StartIPAddress": page_bytes(start), "EndIPAddress": page_bytes(end), "IPType": 0})
        text["Blacklist"].append([str(start), str(end)])
        start6 = ipaddress.IPv6Address(f"2001:db8:{n:x}::1")
        end6 = ipaddress.IPv6Address(f"2001:db8:{n:x}::ff:{n + 1:x}")
        lists["Whitelist"].append({"StartIPAddress": page_bytes(start6), "EndIPAddress": page_bytes(end6),
                                   "IPType": 1})
        text["Whitelist"].append([str(start6), str(end6)])
    lists["text"] = text
    print(json.dumps(lists))


def address(raw, kind):
    return str(ipaddress.IPv4Address(raw[:4]) if kind == 0 else ipaddress.IPv6Address(raw))


def read(store_path):
    with open(store_path, encoding="utf-8") as f:
        raw = bytes.fromhex(json.load(f)["params"]["863"]["struct"])
    out = {"BlacklistCount": struct.unpack_from("<I", raw, 8)[0],
           "WhitelistCount": struct.unpack_from("<I", raw, 12)[0]}
    for key, base in (("Blacklist", BLACK), ("Whitelist", WHITE)):
        ranges = []
        for n in range(RANGES):
            at = base + n * RANGE_SIZE
            kind = raw[at + 32]
            ranges.append([address(raw[at:at + 16], kind), address(raw[at + 16:at + 32], kind)])
        out[key] = ranges
    print(json.dumps(out))


if __name__ == "__main__":
    if sys.argv[1:2] == ["make"]:
        make()
    elif sys.argv[1:2] == ["read"] and len(sys.argv) == 3:
        read(sys.argv[2])
    else:
        sys.exit(__doc__)
