/*
 * Makes synthetic test pictures in memory and gives helpers to save them or turn them into text. A
 * picture is drawn straight into a libavcodec frame, in planar YUV for JPEG or packed RGB for PNG,
 * then encoded into one byte vector. A failure at any step skips the rest and leaves that vector
 * empty.
 */
#include "transfers/StillPicture.h"

#include "media/MediaConfig.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <openssl/evp.h>

#include <cstdio>

namespace devsim {

std::vector<uint8_t> stillPicture(StillFormat format, int width, int height, int seed)
{
    const bool jpeg = format == StillFormat::Jpeg;
    const AVCodec *codec = avcodec_find_encoder(jpeg ? AV_CODEC_ID_MJPEG : AV_CODEC_ID_PNG);
    AVCodecContext *context = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVFrame *frame = av_frame_alloc();
    AVPacket *packet = av_packet_alloc();
    std::vector<uint8_t> out;
    if (context && frame && packet) {
        context->width = width;
        context->height = height;
        context->time_base = AVRational{1, 25};
        context->pix_fmt = jpeg ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_RGB24;
        frame->format = context->pix_fmt;
        frame->width = width;
        frame->height = height;
        // The format and size must be set on the frame first, as av_frame_get_buffer sizes the
        // planes and linesize from them.
        if (avcodec_open2(context, codec, nullptr) == 0 && av_frame_get_buffer(frame, 0) == 0) {
            if (jpeg) {
                // Rows are linesize apart, which may exceed the width. Values wrap at 256: x 100,
                // y 50, seed 1 gives 287, stored as 31.
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        frame->data[0][y * frame->linesize[0] + x] = uint8_t(x * 2 + y + seed * 37);
                // The two chroma planes have half the width and height, each filled with one flat
                // value; seed 1 gives 159 and 179.
                for (int p = 1; p < 3; ++p)
                    for (int y = 0; y < height / 2; ++y)
                        for (int x = 0; x < width / 2; ++x)
                            frame->data[p][y * frame->linesize[p] + x] = uint8_t(128 + p * 20 + seed * 11);
            } else {
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width * 3; ++x)
                        frame->data[0][y * frame->linesize[0] + x] = uint8_t(x + y * 3 + seed * 29);
            }
            // The null frame flushes the encoder, so the loop drains every packet it still holds.
            if (avcodec_send_frame(context, frame) == 0 && avcodec_send_frame(context, nullptr) == 0)
                while (avcodec_receive_packet(context, packet) == 0) {
                    out.insert(out.end(), packet->data, packet->data + packet->size);
                    av_packet_unref(packet);
                }
        }
    }
    // These calls accept null pointers, so one cleanup serves every failure above.
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return out;
}

void dumpStill(const std::string &name, const std::vector<uint8_t> &bytes)
{
    const std::string &dir = mediaConfig().dumpDir;
    if (dir.empty())
        return;
    const std::string path = dir + "/" + name;
    // An existing file of that name is overwritten; one that cannot be opened is skipped silently.
    if (std::FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

std::string base64(const std::vector<uint8_t> &bytes)
{
    // Four characters per started group of three bytes, plus the NUL EVP_EncodeBlock writes. Four
    // bytes need 9; n is 8, and the resize drops the NUL.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char *>(&out[0]), bytes.data(), int(bytes.size()));
    out.resize(size_t(n));
    return out;
}

} // namespace devsim
