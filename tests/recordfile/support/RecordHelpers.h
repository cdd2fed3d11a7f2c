// Writing and reading frame lists through the record-file interface.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CBaseRecordFile.h"
#include "MediaFixtures.h"

namespace kxtest {

/** Capacity the players pass to ReadFrame: 2 MiB plus a head. */
constexpr int kReadCapacity = 2 * 1024 * 1024 + 40;

/** Writes all frames through a new writer for path (format by extension) and closes it.
 *  Returns the WriteFrame results in order. */
std::vector<int> writeRecord(const std::string &path, const std::vector<Frame> &frames,
                             const backupspecialinfo_t *backup = nullptr);

/** Reads every frame until ReadFrame fails; each trimmed to its head and FrameSize payload. */
std::vector<std::vector<uint8_t>> readAllFrames(kxplay::CBaseRecordFile &file, int max = 1 << 30);

/** Opens path for reading (format by extension); null when the format object or Open fails, with
 *  the Open result in rc. */
std::unique_ptr<kxplay::CBaseRecordFile> openRecord(const std::string &path, int *rc = nullptr);

/** The bytes of the frames, as they would be read back. */
std::vector<std::vector<uint8_t>> frameBytes(const std::vector<Frame> &frames);

/** Head of a frame read back. */
__KX_FRAME_S__ headOf(const std::vector<uint8_t> &frame);

/** Real video of the codec (2 s, 320 x 240) with G.711 A-law audio, interleaved by time. */
std::vector<Frame> streamWithAudio(VideoCodec codec, uint8_t encodeType);

/** Small synthetic video: key frames by letter ('I', 'P', 'V'), FrameNo counting video frames, 40 ms
 *  apart, channel 5; a 'V' refers to the last 'I' before it. */
std::vector<Frame> syntheticStream(const std::string &types, uint64_t start = kStreamStartUs);

/** Time between the rounds of recordUntilKilled. */
constexpr uint64_t kKilledRoundUs = 10000000;

/** Forks a writer for path (format by extension) that records the frames over and over, each round
 *  kKilledRoundUs later, and kills it with SIGKILL once the file has reached targetBytes. Returns an
 *  empty text, or what went wrong. */
std::string recordUntilKilled(const std::string &path, const std::vector<Frame> &frames,
                              uint64_t targetBytes);

/** Frame i (head and payload) of the endless recording of recordUntilKilled. */
std::vector<uint8_t> killedRecordingFrame(const std::vector<Frame> &frames, size_t i);

/** Microseconds since 1970 of a UTC calendar time. */
uint64_t utcMicros(int year, int month, int day, int hour, int minute, int second);

} // namespace kxtest
