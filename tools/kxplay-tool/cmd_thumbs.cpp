// kxplay-tool thumbs: pictures of a record file at the given seconds from its begin, through a thumbnail
// instance: the picture shown at the n-th second asked for is written as DIR/thumb-<n>.<format>. A second
// without a picture (past the end, or frames that do not decode) is named on standard error and makes the
// exit status 1; the other pictures are still written.
#include "kxtool/ToolCommand.h"

#include "CBaseRecordFile.h"
#include "RecordFileFactory.h"
#include "render/kx_png.h"

#include "kxplatform/ImageWriter.h"

#include "kxplay.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char kUsage[] = "usage: kxplay-tool thumbs FILE --at S[,S...] --out DIR [--format png|jpg|bmp]\n";

struct Format
{
    const char *name;
    kxplatform::ImageFileFormat format;
};
constexpr Format kFormats[] = {{"png", kxplatform::ImageFileFormat::Png},
                               {"jpg", kxplatform::ImageFileFormat::Jpeg},
                               {"bmp", kxplatform::ImageFileFormat::Bmp}};

struct Options
{
    std::string file;
    std::vector<double> seconds;
    std::string out;
    const Format *format = &kFormats[0];
};

bool parseSecondsList(const char *text, std::vector<double> &out)
{
    std::stringstream list(text);
    std::string item;
    while (std::getline(list, item, ',')) {
        char *end = nullptr;
        const double s = std::strtod(item.c_str(), &end);
        if (item.empty() || !end || *end != '\0' || s < 0 || s > 1e7)
            return false;
        out.push_back(s);
    }
    return !out.empty();
}

bool parse(int argc, char **argv, Options &o)
{
    for (int i = 0; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--at") == 0 && hasValue) {
            if (!parseSecondsList(argv[++i], o.seconds))
                return false;
        } else if (std::strcmp(argv[i], "--out") == 0 && hasValue) {
            o.out = argv[++i];
        } else if (std::strcmp(argv[i], "--format") == 0 && hasValue) {
            const char *name = argv[++i];
            o.format = nullptr;
            for (const Format &f : kFormats) {
                if (std::strcmp(f.name, name) == 0)
                    o.format = &f;
            }
            if (!o.format)
                return false;
        } else if (o.file.empty() && argv[i][0] != '-') {
            o.file = argv[i];
        } else {
            return false;
        }
    }
    return !o.file.empty() && !o.seconds.empty() && !o.out.empty();
}

// Pictures from the capture callback, written as they come. They arrive as PNG, written as they are;
// another format is made from the PNG's pixels, so no picture is encoded twice in the same format.
struct Writer
{
    const Options *o;
    std::vector<uint64_t> times; // of the points, in the order asked
    std::mutex lock;
    std::vector<bool> answered; // a picture came, written or not
    size_t next = 0;            // the points are answered in the order asked, each at most once
    int written = 0;
    bool failed = false;

    bool write(const std::string &path, const void *png, int length)
    {
        if (o->format->format == kxplatform::ImageFileFormat::Png) {
            const auto *bytes = static_cast<const uint8_t *>(png);
            return kxplatform::WriteFileReplacing(path, std::vector<uint8_t>(bytes, bytes + length),
                                                  kxplatform::kPrivateMediaFileMode);
        }
        std::unique_ptr<__KX_DEC_FRAME_S__, decltype(&std::free)> rgba(
            kxplay::kx_png::read_from_memory(static_cast<const char *>(png), length,
                                             sizeof(__KX_DEC_FRAME_S__)),
            &std::free);
        if (!rgba)
            return false;
        const __KX_DEC_FRAME_S__ &p = *rgba;
        std::vector<uint8_t> rgb(size_t(p.Width) * p.Height * 3);
        for (size_t y = 0; y < p.Height; ++y) {
            for (size_t x = 0; x < p.Width; ++x)
                std::memcpy(&rgb[(y * p.Width + x) * 3], p.Y + y * p.YStride + x * 4, 3);
        }
        const kxplatform::RgbImage image{rgb.data(), int(p.Width), int(p.Height), int(p.Width) * 3};
        return kxplatform::WriteImageFile(path, image, o->format->format, kxplatform::kPrivateMediaFileMode);
    }

    // time is the point's own, as asked for.
    static void onPicture(void *data, int length, uint64_t time, void *user)
    {
        auto *self = static_cast<Writer *>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        size_t point = self->next;
        while (point < self->times.size() && self->times[point] != time)
            ++point;
        if (point == self->times.size())
            return;
        self->next = point + 1;
        self->answered[point] = true;
        const std::string path =
            self->o->out + "/thumb-" + std::to_string(point + 1) + "." + self->o->format->name;
        if (!data || length <= 0 || !self->write(path, data, length)) {
            std::fprintf(stderr, "kxplay-tool: cannot write %s\n", path.c_str());
            self->failed = true;
            return;
        }
        ++self->written;
        std::printf("%s at %.3f s\n", path.c_str(), self->o->seconds[point]);
        std::fflush(stdout);
    }
};

int runThumbs(int argc, char **argv)
{
    Options o;
    if (!parse(argc, argv, o)) {
        std::fputs(kUsage, stderr);
        return kxtool::kExitUsage;
    }
    uint64_t begin = 0;
    uint64_t end = 0;
    {
        int rc = kxplay::kRecordFailed;
        std::unique_ptr<kxplay::CBaseRecordFile> file =
            kxplay::OpenRecordFile(o.file.c_str(), nullptr, false, rc);
        if (!file) {
            std::fprintf(stderr, "kxplay-tool: %s does not open as a record file\n", o.file.c_str());
            return 1;
        }
        file->GetTimeRange(begin, end);
    }
    Writer writer;
    writer.o = &o;
    for (double s : o.seconds)
        writer.times.push_back(begin + uint64_t(std::llround(s * 1e6)));
    writer.answered.assign(o.seconds.size(), false);
    KXPlayInitPlayLib(4, 0, nullptr);
    kxplay::kx_png::load_dll(nullptr);
    KXPlayHandle thumbs = KXPlayCreatePlayInstance(KXPLAY_KIND_FILE_THUMBNAIL);
    int code = 1;
    if (thumbs && KXPlayOpenPlayFile(thumbs, o.file.c_str()) == 0) {
        KXPlaySetCapturePictureCallback(thumbs, 1, &Writer::onPicture, &writer);
        for (uint64_t time : writer.times)
            KXPlaySetCurPlayedTime(thumbs, time);
        // The stop returns once every request is served.
        KXPlayStartPlay(thumbs);
        KXPlayStopPlay(thumbs);
        std::printf("%d picture(s)\n", writer.written);
        bool missing = false;
        for (size_t i = 0; i < o.seconds.size(); ++i) {
            if (writer.answered[i])
                continue;
            missing = true;
            if (writer.times[i] > end)
                std::fprintf(stderr, "kxplay-tool: no picture at %.3f s: past the end of the recording\n",
                             o.seconds[i]);
            else
                std::fprintf(stderr, "kxplay-tool: no picture at %.3f s: its frames do not decode\n",
                             o.seconds[i]);
        }
        code = writer.failed || missing ? 1 : 0;
    } else {
        std::fprintf(stderr, "kxplay-tool: %s does not play\n", o.file.c_str());
    }
    KXPlayDestroyPlayInstance(thumbs);
    KXPlayDeinitPlayLib();
    return code;
}

const kxtool::CommandRegistrar registrar("thumbs", "FILE --at S[,S...] --out DIR [--format png|jpg|bmp]",
                                         "write pictures of a record file at seconds from its begin",
                                         &runThumbs);

} // namespace
