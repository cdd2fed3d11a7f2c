/*
 * Renders a flat grid through ffmpeg's v360 filter into an H.264 file, and turns the start of such
 * a file into a picture that outlives its decoder. The two halves meet only in the file: one
 * writes it, the other cuts it into frames and feeds them to a decoder until a picture comes out.
 */
#include "support/FisheyeFixture.h"

#include "support/GlViewFixture.h"

#include "decoder/CElementaryStreamReader.h"
#include "decoder/VideoDecodeWrapper.h"

namespace fishtest {

bool MakeFisheyeGrid(const std::string &path, int side, int frames, bool allKeyFrames)
{
    // A line that starts at 77 and is 6 wide covers 77 to 82, so it is centred on 80; the eighth
    // is centred on 640, the middle of 1280.
    const std::string grid = "color=c=white:s=" + std::to_string(kFlatSide) + "x" +
                             std::to_string(kFlatSide) +
                             ":d=10,drawgrid=x=77:y=77:w=80:h=80:t=6:c=black,format=yuv420p";
    const std::string lens =
        "v360=input=flat:output=og:ih_fov=120:iv_fov=120:h_fov=150:v_fov=150:w=" + std::to_string(side) +
        ":h=" + std::to_string(side);
    return glviewtest::runProgram(
        {"ffmpeg",   "-v",      "error", "-nostdin", "-f",        "lavfi",
         "-i",       grid,      "-vf",   lens,       "-frames:v", std::to_string(frames),
         "-c:v",     "libx264", "-crf",  "8",        "-g",        std::to_string(allKeyFrames ? 1 : frames),
         "-pix_fmt", "yuv420p", "-bf",   "0",        "-y",        path});
}

bool DecodeFirst(const std::string &stream, Picture &out)
{
    kxplay::CElementaryStreamReader reader(kxplay::CElementaryStreamReader::Codec::H264);
    if (!reader.Open(stream))
        return false;
    kxplay::VideoDecodeWrapper decoder;
    std::vector<uint8_t> bytes;
    __KX_DEC_FRAME_S__ d{};
    int result = kxplay::kDecodeFailed;
    // The decoder may want several frames before it yields a picture. A stream without frames
    // leaves the initial failure value standing.
    while (result != kxplay::kDecodeOk && reader.NextFrame(bytes))
        result = decoder.DecodeVideoFrame(reinterpret_cast<__KX_FRAME_S__ *>(bytes.data()), &d, true);
    if (result != kxplay::kDecodeOk)
        return false;
    const size_t chromaRows = (d.Height + 1) / 2;
    out.y.assign(d.Y, d.Y + static_cast<size_t>(d.YStride) * d.Height);
    out.u.assign(d.U, d.U + static_cast<size_t>(d.UVStride) * chromaRows);
    out.v.assign(d.V, d.V + static_cast<size_t>(d.UVStride) * chromaRows);
    // The copied struct still points into the decoder, which dies on return, so its plane pointers
    // must be moved to the copies.
    out.frame = d;
    out.frame.Y = out.y.data();
    out.frame.U = out.u.data();
    out.frame.V = out.v.data();
    return true;
}

} // namespace fishtest
