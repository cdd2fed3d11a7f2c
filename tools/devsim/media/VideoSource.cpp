/*
 * Fills a VideoStream, a list of coded pictures with key-frame marks, either by encoding the test
 * pattern or by splitting an Annex B file. Both ways pass their pictures through
 * withLongStartCodes, so the stored data has one form whatever the source. encodeTestPattern
 * alternates between sending a picture and draining finished packets, while loadAnnexBFile lets an
 * FFmpeg parser find the picture borders without decoding. A stream is only complete when the
 * function that filled it returned true.
 */
#include "media/VideoSource.h"

#include "media/TestPattern.h"

#include <kxplay.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace devsim {
namespace {

// These deleters let unique_ptr release the FFmpeg objects on each early return below. Where the
// free call wants the address of a pointer, it gets that of the parameter, which is a local copy.
struct CodecCtxFree
{
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct FrameFree
{
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct PacketFree
{
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct ParserFree
{
    void operator()(AVCodecParserContext *p) const { av_parser_close(p); }
};
using CodecCtxPtr = std::unique_ptr<AVCodecContext, CodecCtxFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using ParserPtr = std::unique_ptr<AVCodecParserContext, ParserFree>;

std::string avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

AVCodecID codecId(VideoCodec codec)
{
    return codec == VideoCodec::H264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_HEVC;
}

// Start of the next start code (00 00 01) at or after from, or size.
size_t findStartCode(const uint8_t *data, size_t size, size_t from)
{
    // i + 3 <= size keeps all three reads inside the data, also when fewer than three bytes are
    // left.
    for (size_t i = from; i + 3 <= size; ++i)
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1)
            return i;
    return size;
}

// Takes the packets that are ready and appends each as one picture. It has to run after every
// picture sent, since an encoder may refuse more input until its output is fetched.
bool drain(AVCodecContext *ctx, AVPacket *pkt, VideoStream &out, std::string &error)
{
    for (;;) {
        int rc = avcodec_receive_packet(ctx, pkt);
        // Neither is an error: EAGAIN means the encoder wants another picture, EOF that it was
        // flushed and is empty.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0) {
            error = "encode: " + avError(rc);
            return false;
        }
        CodedFrame frame;
        // Copies the bytes out, so the packet can be released and reused for the next round.
        frame.data = withLongStartCodes(pkt->data, size_t(pkt->size));
        frame.key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
        out.frames.push_back(std::move(frame));
        av_packet_unref(pkt);
    }
}

} // namespace

uint8_t VideoStream::encodeType() const
{
    return codec == VideoCodec::H264 ? KX_ENC_H264 : KX_ENC_H265;
}

size_t VideoStream::nextKeyFrame(size_t index) const
{
    // Starts at index itself and wraps round once. With 250 pictures and a key frame every 25,
    // index 30 gives 50 and index 230 gives 0. An empty stream skips the loop, and with it the
    // division by zero.
    for (size_t n = 0; n < frames.size(); ++n) {
        const size_t at = (index + n) % frames.size();
        if (frames[at].key)
            return at;
    }
    return index;
}

std::vector<uint8_t> withLongStartCodes(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> out;
    out.reserve(size + 16);
    // Bytes before the first start code are dropped, and data without one gives an empty result.
    // For 00 00 01 67 AA 00 00 00 01 68 the next code is found at offset 6, the zero at 5 is
    // trimmed, and the output is 00 00 00 01 67 AA 00 00 00 01 68.
    size_t at = findStartCode(data, size, 0);
    while (at < size) {
        const size_t nal = at + 3;
        size_t next = findStartCode(data, size, nal);
        size_t end = next;
        // Trailing zeros belong to the next start code (a four-byte one) or are padding.
        while (end > nal && data[end - 1] == 0)
            --end;
        // Two start codes with nothing but zeros between them produce no unit.
        if (end > nal) {
            static const uint8_t kStart[4] = {0, 0, 0, 1};
            out.insert(out.end(), kStart, kStart + 4);
            out.insert(out.end(), data + nal, data + end);
        }
        at = next;
    }
    return out;
}

bool encodeTestPattern(const PatternSpec &spec, VideoStream &out, std::string &error)
{
    // Keeps the divisions by gop and the time base below valid and the chroma planes whole.
    if (spec.width < 16 || spec.height < 16 || spec.width % 2 || spec.height % 2 || spec.fps < 1 ||
        spec.fps > 120 || spec.gop < 1 || spec.frames < 1) {
        error = "bad picture format";
        return false;
    }
    const bool h264 = spec.codec == VideoCodec::H264;
    // The two named encoders are preferred because the private options further down are theirs.
    // Another encoder that FFmpeg offers for the codec runs with the general settings alone.
    const AVCodec *codec = avcodec_find_encoder_by_name(h264 ? "libx264" : "libx265");
    if (!codec)
        codec = avcodec_find_encoder(codecId(spec.codec));
    if (!codec) {
        error = h264 ? "no H.264 encoder" : "no H.265 encoder";
        return false;
    }
    CodecCtxPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx) {
        error = "out of memory";
        return false;
    }
    ctx->width = spec.width;
    ctx->height = spec.height;
    // One tick is one picture, so the picture number can serve as pts.
    ctx->time_base = AVRational{1, spec.fps};
    ctx->framerate = AVRational{spec.fps, 1};
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->gop_size = spec.gop;
    // With the smallest and largest key-frame distance equal, groups have a fixed length.
    ctx->keyint_min = spec.gop;
    ctx->max_b_frames = 0;
    // A fixed thread count: with sliced threads the slice layout, and so every frame's size and pack
    // count, would otherwise depend on the machine's cores.
    ctx->thread_count = 4;
    // Live sources: no B frames, no look-ahead, a closed group every gop pictures with the parameter sets
    // in front of each key frame, so that any key frame of the loop can start a decoder.
    const std::string params = "keyint=" + std::to_string(spec.gop) +
                               ":min-keyint=" + std::to_string(spec.gop) + ":scenecut=0:repeat-headers=1" +
                               (h264 ? std::string() : std::string(":bframes=0:open-gop=0:log-level=error"));
    if (!std::strcmp(codec->name, "libx264")) {
        av_opt_set(ctx->priv_data, "preset", "veryfast", 0);
        av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
        av_opt_set(ctx->priv_data, "x264-params", params.c_str(), 0);
    } else if (!std::strcmp(codec->name, "libx265")) {
        av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
        av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
        av_opt_set(ctx->priv_data, "x265-params", params.c_str(), 0);
    }
    int rc = avcodec_open2(ctx.get(), codec, nullptr);
    if (rc < 0) {
        error = std::string("open ") + codec->name + ": " + avError(rc);
        return false;
    }

    FramePtr frame(av_frame_alloc());
    PacketPtr pkt(av_packet_alloc());
    if (!frame || !pkt) {
        error = "out of memory";
        return false;
    }
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = spec.width;
    frame->height = spec.height;
    if ((rc = av_frame_get_buffer(frame.get(), 0)) < 0) {
        error = "frame buffer: " + avError(rc);
        return false;
    }

    // From here on a failure leaves a partly filled stream in out; earlier failures leave out
    // untouched.
    out = VideoStream{};
    out.codec = spec.codec;
    out.width = spec.width;
    out.height = spec.height;
    out.fps = spec.fps;
    // Rounded up to whole groups, so that the jump from the last picture to the first keeps the
    // key-frame distance: 250 pictures with a group of 60 become 300.
    const int total = (spec.frames + spec.gop - 1) / spec.gop * spec.gop;
    const TestPattern pattern(spec.width, spec.height, spec.channel);
    Yuv420 pic;
    for (int i = 0; i < total; ++i) {
        pattern.draw(uint32_t(i), pic);
        // The encoder may still hold a reference to the previous picture's buffer; this gives the
        // frame a fresh one if so, instead of letting the copy below change it.
        if ((rc = av_frame_make_writable(frame.get())) < 0) {
            error = "frame: " + avError(rc);
            return false;
        }
        // Copied row by row because FFmpeg may pad its rows, so linesize can be larger than the
        // tightly packed width.
        for (int row = 0; row < spec.height; ++row)
            std::memcpy(frame->data[0] + row * frame->linesize[0],
                        pic.y.data() + size_t(row) * size_t(spec.width), size_t(spec.width));
        for (int row = 0; row < spec.height / 2; ++row) {
            const size_t from = size_t(row) * size_t(spec.width / 2);
            std::memcpy(frame->data[1] + row * frame->linesize[1], pic.u.data() + from,
                        size_t(spec.width / 2));
            std::memcpy(frame->data[2] + row * frame->linesize[2], pic.v.data() + from,
                        size_t(spec.width / 2));
        }
        frame->pts = i;
        frame->pict_type = i % spec.gop == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        if ((rc = avcodec_send_frame(ctx.get(), frame.get())) < 0) {
            error = "encode: " + avError(rc);
            return false;
        }
        if (!drain(ctx.get(), pkt.get(), out, error))
            return false;
    }
    // A null frame ends the input, and the drain after it collects what the encoder still holds.
    avcodec_send_frame(ctx.get(), nullptr);
    if (!drain(ctx.get(), pkt.get(), out, error))
        return false;
    // One packet per picture is expected, starting with a key frame; otherwise the picture count
    // and group layout of the loop would not hold.
    if (out.frames.size() != size_t(total) || !out.frames.front().key) {
        error = "the encoder gave " + std::to_string(out.frames.size()) + " pictures for " +
                std::to_string(total);
        return false;
    }
    return true;
}

VideoCodec codecOfFileName(const std::string &path)
{
    const size_t dot = path.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    // The cast matters: tolower is undefined for negative values, which a plain char can have in a
    // non-ASCII name.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    // "clip.HEVC" gives H.265; an unknown or missing extension counts as H.264.
    return ext == "h265" || ext == "265" || ext == "hevc" ? VideoCodec::H265 : VideoCodec::H264;
}

// Feeds the file to the parser in pieces of up to 64 KiB and stores each picture that comes out.
// The picture size is read from the stream, but the frame rate is the caller's fps.
bool loadAnnexBFile(const std::string &path, VideoCodec codec, int fps, VideoStream &out, std::string &error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ParserPtr parser(av_parser_init(codecId(codec)));
    // Opened with no codec: the parser needs a context to work with, but nothing is decoded.
    CodecCtxPtr ctx(avcodec_alloc_context3(nullptr));
    if (!parser || !ctx) {
        error = "no parser";
        return false;
    }
    out = VideoStream{};
    out.codec = codec;
    out.fps = fps;
    // The parser keeps references into its input until the next call; padding keeps its reads in bounds.
    bytes.resize(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    const size_t size = bytes.size() - AV_INPUT_BUFFER_PADDING_SIZE;
    size_t at = 0;
    bool flushing = false;
    for (;;) {
        uint8_t *unit = nullptr;
        int unitSize = 0;
        const int chunk = flushing ? 0 : int(std::min<size_t>(size - at, 1 << 16));
        const int used = av_parser_parse2(parser.get(), ctx.get(), &unit, &unitSize,
                                          flushing ? nullptr : bytes.data() + at, chunk, AV_NOPTS_VALUE,
                                          AV_NOPTS_VALUE, 0);
        if (used < 0) {
            error = "parse: " + avError(used);
            return false;
        }
        // The parser may stop early when a picture is complete, so the position moves by what it
        // used, not by the piece offered.
        at += size_t(used);
        if (unitSize > 0) {
            // The parser leaves key_frame at -1 when it cannot tell, and that counts as no key
            // frame.
            const bool key = parser->key_frame == 1;
            // Pictures before the first key frame are skipped, since a decoder could not start
            // with them; the loop therefore begins with a key frame.
            if (key || !out.frames.empty()) {
                CodedFrame frame;
                frame.data = withLongStartCodes(unit, size_t(unitSize));
                frame.key = key;
                if (!frame.data.empty())
                    out.frames.push_back(std::move(frame));
            }
            // The first size found is kept, even if the stream changes its size later.
            if (parser->width > 0 && parser->height > 0 && out.width == 0) {
                out.width = parser->width;
                out.height = parser->height;
            }
        }
        // The parser holds back the last picture until it is called without input. The loop
        // therefore goes on after the end of the data until such a call returns nothing.
        if (flushing && unitSize == 0)
            break;
        if (at >= size)
            flushing = true;
    }
    if (out.frames.empty() || out.width == 0) {
        error = path + ": no key frame or no picture size";
        return false;
    }
    return true;
}

bool writeAnnexB(const VideoStream &stream, const std::string &path)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = true;
    // After the first short write the remaining pictures are skipped, but the file is still closed
    // below.
    for (const CodedFrame &frame : stream.frames)
        ok = ok && std::fwrite(frame.data.data(), 1, frame.data.size(), f) == frame.data.size();
    // fclose stands first so that it runs even when ok is false. Its result counts as well,
    // because buffered data may fail to reach the disk only at this point.
    return std::fclose(f) == 0 && ok;
}

} // namespace devsim
