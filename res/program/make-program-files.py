#!/usr/bin/env python3
"""Writes the two made files of the program folder.

    make-program-files.py FOLDER

Loading.bmp: the picture live-view cells of wireless devices show while they connect, 352 x 288, 24 bits,
rows padded to 4 bytes: a dark field with a lighter bar in the middle.
Alarm.WAV: the default alarm sound, one second of a 880 Hz tone rising and falling, 8 kHz, 16-bit mono.
"""
import math
import os
import struct
import sys
import wave


def loading_bmp(path):
    width, height = 352, 288
    row = (width * 3 + 3) & ~3
    pixels = bytearray()
    for y in range(height):
        line = bytearray()
        for x in range(width):
            in_bar = 120 <= y < 168 and 56 <= x < 296
            blue, green, red = (150, 150, 150) if in_bar else (48, 48, 48)
            line += bytes((blue, green, red))
        line += bytes(row - len(line))
        pixels += line
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as out:
        out.write(header + info + pixels)


def alarm_wav(path):
    rate = 8000
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        frames = bytearray()
        for n in range(rate):
            envelope = math.sin(math.pi * n / rate)
            frames += struct.pack("<h", int(12000 * envelope * math.sin(2 * math.pi * 880 * n / rate)))
        out.writeframes(bytes(frames))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    loading_bmp(os.path.join(folder, "Loading.bmp"))
    alarm_wav(os.path.join(folder, "Alarm.WAV"))


if __name__ == "__main__":
    main()
