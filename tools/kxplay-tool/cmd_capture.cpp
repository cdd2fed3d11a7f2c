// kxplay-tool capture: decodes a stream up to one picture and saves it through the player's picture saver
// (PNG, baseline JPEG or BMP by the extension of the output path).
#include "kxtool/ToolCommand.h"

#include "StreamInput.h"

#include "decoder/CFFmpegDecoder.h"
#include "decoder/DecodeElementaryStream.h"
#include "render/PictureSaver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Decodes an elementary stream until the picture with the requested zero-based index turns up and
// writes that one to an image file. runCapture checks the arguments, opens the reader and passes a
// callback to DecodeElementaryStream; the callback counts pictures, saves the wanted one and
// returns false to end the run. The flags found and saved carry its outcome back, so a stream that
// is too short and a failed save get different messages.
const char kUsage[] =
    "usage: kxplay-tool capture --codec h264|h265|mjpeg [--encode-type N] --frame N IN OUT.png|.jpg|.bmp\n";

int runCapture(int argc, char **argv)
{
    std::string codecName;
    int encodeType = 0;
    long wanted = -1;
    std::string paths[2];
    int positional = 0;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--codec") == 0 && i + 1 < argc) {
            codecName = argv[++i];
        } else if (std::strcmp(argv[i], "--encode-type") == 0 && i + 1 < argc) {
            if (!kxtool::parseIntArg(argv[++i], encodeType)) {
                std::fputs(kUsage, stderr);
                return 2;
            }
        } else if (std::strcmp(argv[i], "--frame") == 0 && i + 1 < argc) {
            // A number that does not parse becomes -1, which the check after the loop rejects just
            // like a missing --frame.
            int frame = -1;
            wanted = kxtool::parseIntArg(argv[++i], frame) ? frame : -1;
        } else if (positional < 2 && argv[i][0] != '-') {
            paths[positional++] = argv[i];
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    kxplay::CElementaryStreamReader::Codec codec;
    if (positional != 2 || wanted < 0 || !kxplay::CElementaryStreamReader::CodecFromName(codecName, codec) ||
        encodeType < 0 || encodeType > 255) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    kxplay::CFFmpegDecoder::LoadDll(nullptr);
    kxplay::CElementaryStreamReader::Options options;
    options.encodeType = encodeType;
    kxplay::CElementaryStreamReader reader(codec, options);
    if (!kxplaytool::openStream(reader, paths[0]))
        return 1;
    kxplay::VideoDecodeWrapper wrapper;
    long index = 0;
    bool found = false;
    bool saved = false;
    // The index advances even for the picture that is saved: with --frame 2, pictures 0 and 1
    // return true, the third is saved and index ends at 3.
    const auto saveWanted = [&](const __KX_DEC_FRAME_S__ &picture, const __KX_FRAME_S__ *) {
        if (index++ < wanted)
            return true;
        _CAPTURE_CALLBACK_PARAM_ request{};
        request.Kind = kxplay::kCaptureToFile;
        request.Target = const_cast<char *>(paths[1].c_str());
        request.Value = kxplay::CaptureFormatFromPath(paths[1]);
        found = true;
        saved = kxplay::SaveDecodedPicture(picture, request);
        return false;
    };
    kxplay::DecodeElementaryStream(reader, wrapper, saveWanted);
    // Here index equals the number of pictures seen, so a stream of 5 pictures asked for --frame 5
    // reports 5 pictures and no picture 5; the last one is number 4.
    if (!found) {
        std::fprintf(stderr, "kxplay-tool: the stream has %ld pictures, no picture %ld\n", index, wanted);
        return 1;
    }
    if (!saved) {
        std::fprintf(stderr, "kxplay-tool: saving %s failed\n", paths[1].c_str());
        return 1;
    }
    return 0;
}

const kxtool::CommandRegistrar registrar("capture", "--codec C --frame N IN OUT",
                                         "save picture N of a stream as PNG, JPEG or BMP", &runCapture);

} // namespace
