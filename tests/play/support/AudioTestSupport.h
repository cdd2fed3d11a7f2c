// Helpers of the audio tests: the ALSA configuration of the test binary, a scratch folder, the
// ffmpeg tools, and audio frames.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "MediaFixtures.h"

namespace audiotest {

/** The ALSA configuration every test of this binary runs with (set before main, so before ALSA
 *  reads any configuration): "default" discards, "kxwav" writes WAV files. */
std::string alsaConfigPath();

/** ALSA device name that writes what is played to the WAV file at path (%r in it: the rate). */
std::string wavDevice(const std::string &path);

/** A fresh folder, removed with everything in it on destruction. */
using ScratchDir = kxtest::TempDir;
using kxtest::ReadFileBytes;
using kxtest::WriteFileBytes;

/** Runs program with args (no shell), its standard output into *out when given.
 *  Returns the exit status, -1 when it could not run or died by a signal. */
int runProgram(const std::vector<std::string> &args, std::string *out = nullptr);

/** 16-bit samples of little-endian bytes (a trailing odd byte is ignored) and back. */
std::vector<int16_t> samplesOf(const std::vector<uint8_t> &bytes);
std::vector<uint8_t> bytesOf(const std::vector<int16_t> &samples);

/** Decodes any audio file ffmpeg reads to mono 16-bit PCM bytes at its own rate. */
std::vector<uint8_t> decodeToPcm(const std::string &path, const std::vector<std::string> &inputOptions = {});

/** "rate,channels" of the first audio stream as ffprobe reports it, empty on failure. */
std::string probeRateAndChannels(const std::string &path);

/** A whole audio frame: the 40-byte head (tag, 'A', codec, sizes, format) and the payload. */
std::vector<uint8_t> audioFrame(uint8_t codec, uint32_t sampleRate, uint16_t packLen,
                                const std::vector<uint8_t> &payload, uint8_t channels = 1,
                                uint8_t bitsPerSample = 16);

/** Signal-to-noise ratio in dB of `test` against `reference` over their common length. */
double snrDb(const std::vector<int16_t> &reference, const std::vector<int16_t> &test);

} // namespace audiotest
