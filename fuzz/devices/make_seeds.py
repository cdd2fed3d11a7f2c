#!/usr/bin/env python3
"""Writes the seed inputs of kxdevices_fuzz_reports: each device report of the capability tests
(tests/devices/reports/make_reports.py) under its kind on a device it fits, and the alarm and online texts,
in the target's input layout (see DeviceReportFuzz.cpp).

usage: make_seeds.py OUTPUT_DIR
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'devices',
                                'reports'))
from make_reports import REPORTS  # noqa: E402

NEWER, FOREIGN = 1, 2
HYBRID, NVR, IPC = 1, 3, 4


def shape(dev_type, channels, analog, options):
    return struct.pack('<BHBB', dev_type, channels, analog, options)


def step(op, payload):
    return struct.pack('<BH', op, len(payload)) + payload


def report(kind, data):
    return step(0, struct.pack('<H', kind) + bytes(data))


CAMERA = shape(IPC, 1, 0, NEWER)
RECORDER = shape(HYBRID, 96, 8, NEWER)
RECORDER_OLD = shape(HYBRID, 96, 8, 0)
NVR4 = shape(NVR, 4, 0, NEWER)
NVR4_OLD = shape(NVR, 4, 0, 0)

# Report name prefix: kind, and the device it is read on.
KINDS = [
    ('all-camera', 610, CAMERA), ('all-', 610, RECORDER_OLD), ('info-', 611, NVR4),
    ('status-old', 190, NVR4_OLD), ('status-', 190, NVR4), ('forbid', 113, NVR4), ('ftp-progress', 203, NVR4),
    ('hdd', 213, NVR4), ('fisheye', 252, CAMERA), ('ptz', 253, CAMERA), ('preview-change', 258, CAMERA),
    ('auto-logout', 275, NVR4), ('http-upgrade', 615, NVR4), ('last-record', 616, NVR4),
    ('net-251', 251, RECORDER), ('net-', 191, RECORDER), ('stat-251', 251, NVR4_OLD), ('stat-', 192, NVR4_OLD),
]

ALARM = b'[{"Channel":1,"Status":1,"AlarmTime":"03-04-2026 05:06:07"},{"Channel":288,"Status":1}]'
TEXTS = {
    'online': NVR4 + step(1, b'[{"online":true},{"online":false},{},{"online":true}]'),
    # motion, then IO on the same channel, a repeat, and the age that ends both
    'alarms': shape(NVR, 4, 0, NEWER | FOREIGN) + step(2, b'\x00' + ALARM) + step(2, b'\x01' + ALARM) +
              step(2, b'\x00' + ALARM) + step(4, b''),
    # fewer channels after a second login: the records beyond go
    'relogin': shape(HYBRID, 300, 8, NEWER) + report(191, REPORTS['net-all-channels']) +
               step(3, NVR4) + report(610, REPORTS['all-recorder']),
}


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    seeds = dict(TEXTS)
    for name, data in REPORTS.items():
        kind, device = next((k, d) for prefix, k, d in KINDS if name.startswith(prefix))
        seeds[name] = device + report(kind, data)
    for name, data in seeds.items():
        with open(os.path.join(out, 'seed-' + name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
