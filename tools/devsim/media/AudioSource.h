#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace devsim {

enum class AudioKind
{
    None,
    G711A,
    G711U
};

/** A loop of G.711 frames: a 1 kHz tone, one frame per video picture. */
struct AudioStream
{
    uint8_t encodeType = 0; // codec value of the frame head
    uint32_t sampleRate = 8000;
    std::vector<std::vector<uint8_t>> frames;
};

/** Encodes frames frames of samplesPerFrame samples with libavcodec's G.711 encoder. */
bool encodeTone(AudioKind kind, int samplesPerFrame, int frames, AudioStream &out, std::string &error);

} // namespace devsim
