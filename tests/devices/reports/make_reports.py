#!/usr/bin/env python3
"""Writes the device reports the capability tests feed in, one file per case, laid out from the
device's record descriptions with struct (little-endian), independently of the client's reader.

usage: make_reports.py OUTPUT_DIR
"""
import os
import struct
import sys


def dt(year, month, day, hour, minute, second):
    return struct.pack('<HBBBBBB', year, month, day, hour, minute, second, 0)


def record(size):
    return bytearray(size)


def all_status_recorder():
    b = record(2220)
    struct.pack_into('<IIIIIII', b, 8, 1, 1, 0xFFFFFFFF, 0b10, 0xFFFFFFFF, 0b100, 0b100001)
    struct.pack_into('<8B', b, 36, 0, 1, 3, 2, 0, 0, 0, 0)
    b[300 + 3] = 1
    b[448 + 0 * 32 + 8] = 1          # channel 40
    b[448 + 1 * 32 + 6] = 1          # channel 70
    struct.pack_into('<I', b, 384, 1 << 8)      # motion, channel 40
    struct.pack_into('<I', b, 388, 1 << 6)      # motion, channel 70
    struct.pack_into('<I', b, 416 + 4, 1 << 7)  # IO, channel 71
    struct.pack_into('<I', b, 704, 1 << 9)      # PIR, channel 41
    struct.pack_into('<II', b, 1408, 1, 1 << 4)
    return b


def all_status_second():
    b = record(2220)
    struct.pack_into('<I', b, 32, 0)  # video loss gone on every channel
    struct.pack_into('<8B', b, 36, 0, 1, 0, 1, 0, 0, 1, 1)
    return b


def all_status_camera():
    b = record(2220)
    struct.pack_into('<IIII', b, 8, 0, 1, 1, 1)   # record not enabled, motion enabled and set
    struct.pack_into('<II', b, 24, 1, 0x101)       # IO enabled, low byte 1
    struct.pack_into('<II', b, 1408, 0, 1)          # PIR not enabled
    return b


def channel_element(size, state, flag, protocol, abilities, name, mode, abilities_ex):
    e = bytearray(size)
    struct.pack_into('<i', e, 0, size)
    struct.pack_into('<b', e, 36, state)
    struct.pack_into('<BxiI', e, 46, flag, protocol, abilities)
    name_bytes = name.encode('utf-8')[:128]
    e[56:56 + len(name_bytes)] = name_bytes
    struct.pack_into('<b', e, 184, mode)
    struct.pack_into('<I', e, 192, abilities_ex)
    return e


def channel_info():
    return (channel_element(200, 2, 1, 3, (1 << 28) | (1 << 2), 'Gate', 1, 7) +
            channel_element(200, -1, 0, 0, 1 << 29, 'Yard', 0, 0) +
            channel_element(200, 2, 2, 1, 1 << 25, 'N' * 128, 1, 9))


def channel_abilities():
    # fisheye and PTZ; light and IO alarm; auto connect in channel mode 0; auto connect in mode 1
    return (channel_element(200, 2, 0, 0, (1 << 19) | (1 << 10), 'A', 0, 0) +
            channel_element(200, 2, 0, 0, (1 << 26) | (1 << 9), 'B', 0, 0) +
            channel_element(200, 2, 0, 0, 1 << 25, 'C', 0, 0) +
            channel_element(200, 2, 0, 0, 1 << 25, 'D', 1, 0))


def channel_info_hostile(first_size):
    b = bytearray(400)
    struct.pack_into('<i', b, 0, first_size)
    b[56:60] = b'Evil'
    return b


def channel_info_chain_past_end():
    first = channel_element(200, 2, 0, 0, 1, 'Ok', 0, 0)
    second = channel_element(200, 2, 0, 0, 1, 'Cut', 0, 0)
    struct.pack_into('<i', second, 0, 100000)
    return first + second


def dev_status_new(channel, status, rec, rec_enable, abilities):
    b = record(564)
    struct.pack_into('<iB', b, 0, channel, status)
    struct.pack_into('<BxxBiI', b, 16, rec, rec_enable, 5, abilities)
    b[92] = 3
    struct.pack_into('<I', b, 560, 0xAB)
    return b


def dev_status_old(channel, status, abilities):
    b = record(32)
    struct.pack_into('<iB', b, 0, channel, status)
    struct.pack_into('<iI', b, 16, 6, abilities)
    b[28] = 4
    return b


def login_forbidden():
    b = record(528)
    struct.pack_into('<i', b, 4, 3)
    b[8:16] = dt(2026, 5, 6, 7, 8, 9)
    b[16:16 + 17] = b'00:11:22:33:44:55'
    b[48:48 + 6] = b'SN1234'
    return b


def hdd_status():
    b = record(44)
    b[0] = 2
    b[4:4 + 6] = b'HDD-01'
    b[36:44] = dt(2026, 1, 2, 3, 4, 5)
    return b


def ptz_status():
    b = record(56)
    struct.pack_into('<IIIIIB', b, 4, 0x80000001, 10, 2, 30, 4, 1)
    return b


def preview_change():
    b = record(72)
    struct.pack_into('<I7B', b, 4, 3, 1, 50, 1, 0, 7, 2, 1)
    return b


def auto_logout():
    b = record(616)
    struct.pack_into('<I', b, 556, 600)
    return b


def http_upgrade():
    b = record(320)
    b[0:8] = b'V1.0.0.1'   # fills the field: no NUL inside it
    b[8:8 + 7] = b'V1.0.0.2'[:7]
    b[16:16 + 6] = b'NVR-64'
    b[32:32 + 9] = b'fixes 1.2'
    return b


def last_record():
    b = record(32)
    b[0:8] = dt(2026, 12, 31, 23, 59, 58)
    b[8] = 5
    b[9] = 2
    return b


def net_alarm(mask, states, mask_ext, states_ext, flags):
    b = record(616)
    struct.pack_into('<II', b, 0, mask, states)
    b[8:16] = dt(2026, 3, 4, 5, 6, 7)
    struct.pack_into('<8I', b, 28, *mask_ext)
    struct.pack_into('<8I', b, 60, *states_ext)
    struct.pack_into('<I', b, 100, flags)
    return b


def ext(word0):
    return [word0] + [0] * 7


def dev_alarm(channel, status, flags):
    b = record(36)
    struct.pack_into('<ii', b, 0, channel, status)
    b[8:16] = dt(2026, 3, 4, 5, 6, 8)
    struct.pack_into('<I', b, 24, flags)
    return b


REPORTS = {
    'all-recorder': all_status_recorder(),
    'all-second': all_status_second(),
    'all-camera': all_status_camera(),
    'all-short': all_status_recorder()[:30],
    'info-three': channel_info(),
    'info-abilities': channel_abilities(),
    'info-short': channel_info()[:150],
    'info-size-0': channel_info_hostile(0),
    'info-size-neg': channel_info_hostile(-1),
    'info-size-huge': channel_info_hostile(0x7FFFFFFF),
    'info-chain-past-end': channel_info_chain_past_end(),
    'status-new': dev_status_new(1, 2, 1, 1, 1 << 10),
    'status-new-rec-off': dev_status_new(1, 1, 1, 0, 0),
    'status-new-ch-288': dev_status_new(288, 2, 1, 1, 1),
    'status-new-short': dev_status_new(1, 2, 1, 1, 1)[:100],
    'status-old': dev_status_old(1, 2, 1 << 19),
    'status-old-neg': dev_status_old(-1, 2, 1),
    'forbid': login_forbidden(),
    'ftp-progress': bytes([42, 1, 0, 0]),
    'hdd': hdd_status(),
    'fisheye': bytes([1, 2, 3]) + bytes(13),
    'ptz': ptz_status(),
    'preview-change': preview_change(),
    'auto-logout': auto_logout(),
    'http-upgrade': http_upgrade(),
    'last-record': last_record(),
    'net-ch40': net_alarm(0b101, 0b001, ext(1 << 8), ext(1 << 8), 0),
    'net-251-28': net_alarm(0b10, 0b10, ext(0), ext(0), 0x28),
    'net-251-1': net_alarm(0b10, 0b10, ext(0), ext(0), 0x1),
    'net-all-channels': net_alarm(0xFFFFFFFF, 0xFFFFFFFF, [0xFFFFFFFF] * 8, [0xFFFFFFFF] * 8, 0),
    'net-short': net_alarm(0b1, 0b1, ext(0), ext(0), 0)[:6],
    'stat-ch2': dev_alarm(2, 1, 0),
    'stat-ch9': dev_alarm(9, 1, 0),
    'stat-neg': dev_alarm(-1, 1, 0),
    'stat-251-28': dev_alarm(2, 1, 0x28),
}


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, data in REPORTS.items():
        with open(os.path.join(out, name + '.bin'), 'wb') as f:
            f.write(bytes(data))


if __name__ == '__main__':
    main()
