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

/** A loop of G.711 frames: a tone (1 kHz unless configured), one frame per video picture. */
struct AudioStream
{
    uint8_t encodeType = 0; // codec value of the frame head
    uint32_t sampleRate = 8000;
    std::vector<std::vector<uint8_t>> frames;
};

/** Encodes frames frames of samplesPerFrame samples of a toneHz tone with libavcodec's G.711 encoder. */
bool encodeTone(AudioKind kind, int samplesPerFrame, int frames, int toneHz, AudioStream &out,
                std::string &error);

} // namespace devsim
