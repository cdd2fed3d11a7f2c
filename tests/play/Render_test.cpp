// The renderer base (geometry, OSD, overlay pictures, picture saving), colour conversion and the video
// render wrapper (renderer choice, fisheye modes, picture-callback bitmaps, still and black pictures).
#include "decoder/CFFmpegDecoder.h"
#include "decoder/DecodeElementaryStream.h"
#include "render/CBaseRender.h"
#include "render/CHeadlessRender.h"
#include "render/PictureRecord.h"
#include "render/PictureSaver.h"
#include "render/RenderGeometry.h"
#include "render/VideoRenderWrapper.h"
#include "render/kx_png.h"
#include "support/FrameBuilder.h"
#include "support/MediaFixtures.h"

#include "kxplatform/ImageWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <libyuv.h>

// RECT lives in the global namespace, so its operators must too to be found; static keeps them to this file.
static bool operator==(const RECT &a, const RECT &b)
{
    // RECT is a plain struct with no comparison of its own, so the four edges are compared one by
    // one; EXPECT_EQ on rectangles needs this.
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// GoogleTest uses this operator to print a rectangle when an expectation fails, as {left, top,
// right, bottom}.
static std::ostream &operator<<(std::ostream &out, const RECT &r)
{
    return out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

namespace {

using namespace kxtest;
using kxplay::CBaseRender;
using kxplay::VideoRenderWrapper;

// One folder, made on first use and shared by all tests in this program. File names must therefore
// not collide unless reuse is intended, as it is in DecodePicture and MakePng.
TempDir &Dir()
{
    static TempDir dir;
    return dir;
}

// A decoded picture of a real stream with its planes kept (a copy in a picture record).
struct DecodedPicture
{
    // Owned by this struct and freed in the destructor. Pass the struct by reference, since a copy
    // would free the same record a second time.
    __KX_PICTURE_S__ *record = nullptr;
    std::vector<uint8_t> ffmpegRgb; // ffmpeg's rgb24 of the same picture
    ~DecodedPicture() { kxplay::FreePictureRecord(record); }
};

// Picture `index` of a `width` x `height` H.264 stream, and ffmpeg's RGB of it.
void DecodePicture(int width, int height, int index, DecodedPicture &out)
{
    // The decoder library is loaded before the wrapper below has anything to decode.
    kxplay::CFFmpegDecoder::LoadDll(nullptr);
    const std::string name = "pic_" + std::to_string(width) + "x" + std::to_string(height) + ".h264";
    const std::string path = Dir().file(name);
    // The stream is reused by size alone, so a later call with the same size must not ask for a
    // higher index than the first one did. The 320x240 callers both ask for index 3, which gives a
    // stream of four frames.
    if (!std::filesystem::exists(path)) {
        StreamSpec spec;
        spec.width = width;
        spec.height = height;
        spec.frames = index + 1;
        // Without B-frames the decoding order equals the display order, so picture `index` means
        // the same picture here and in ffmpeg's output.
        spec.bframes = 0;
        ASSERT_TRUE(MakeElementaryStream(spec, path));
    }
    kxplay::CElementaryStreamReader reader(kxplay::CElementaryStreamReader::Codec::H264);
    ASSERT_TRUE(reader.Open(path));
    kxplay::VideoDecodeWrapper wrapper;
    int n = 0;
    kxplay::DecodeElementaryStream(reader, wrapper,
                                   [&](const __KX_DEC_FRAME_S__ &p, const __KX_FRAME_S__ *head) {
                                       // Returning true goes on to the next picture. For index 3
                                       // the pictures 0, 1 and 2 are passed over and the fourth is
                                       // copied.
                                       if (n++ < index)
                                           return true;
                                       // The stream header may be null, in which case the record
                                       // gets an all-zero one.
                                       __KX_FRAME_S__ h{};
                                       if (head)
                                           h = *head;
                                       // The picture is copied because the reader and the wrapper
                                       // are local and gone when this function returns; returning
                                       // false then ends the decoding.
                                       out.record = kxplay::CopyPictureRecord(h, p);
                                       return false;
                                   });
    // A fatal assertion leaves only this function, not the calling test, which is why callers wrap
    // the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_NE(out.record, nullptr);
    const std::vector<uint8_t> all = FfmpegDecode(path, "rgb24");
    // rgb24 has three bytes per pixel and no row padding, so pictures lie back to back: at 320x240
    // each takes 230400 bytes and picture 3 starts at byte 691200.
    const size_t bytes = size_t(width) * height * 3;
    ASSERT_GE(all.size(), bytes * (index + 1));
    out.ffmpegRgb.assign(all.begin() + bytes * index, all.begin() + bytes * (index + 1));
}

// ---- Geometry -----------------------------------------------------------------------------------

TEST(RenderGeometry, PictureAndBlitRectanglesFollowFitModeAndZoom)
{
    struct Case
    {
        const char *why;
        int w, h;
        // While this is false the area below is ignored and the whole picture is shown.
        bool areaSet;
        RECT area;
        // 0 fills the window, 1 keeps the aspect of the shown part, 2 forces 4:3 and 3 forces
        // 16:9; the table also checks that an unlisted value fills.
        int mode;
        RECT window;
        // Expected results: the part of the picture that is read, in picture pixels, and the part
        // of the window it is drawn into, in window coordinates.
        RECT picture, blit;
    };
    // The fitted side is computed, centred and rounded at each edge. 1920x1080 in 1000x1000 is
    // 562.5 high, which leaves 218.75 above, so the edges are 219 and 781. With the left half
    // zoomed, 960x1080 is 888.9 wide and lands at 56 to 944. Of the zoom edges -10, -5 and 2000,
    // each lies outside the picture and is replaced by the picture's own edge.
    const Case cases[] = {
        {"fill: the whole window",
         1920,
         1080,
         false,
         {},
         0,
         {0, 0, 1000, 1000},
         {0, 0, 1920, 1080},
         {0, 0, 1000, 1000}},
        {"an unknown mode fills",
         1920,
         1080,
         false,
         {},
         7,
         {0, 0, 1000, 1000},
         {0, 0, 1920, 1080},
         {0, 0, 1000, 1000}},
        {"picture aspect, wide picture in a square",
         1920,
         1080,
         false,
         {},
         1,
         {0, 0, 1000, 1000},
         {0, 0, 1920, 1080},
         {0, 219, 1000, 781}},
        {"picture aspect, tall picture in a wide window",
         720,
         1280,
         false,
         {},
         1,
         {0, 0, 1600, 900},
         {0, 0, 720, 1280},
         {547, 0, 1053, 900}},
        {"4:3 in a 16:9 window",
         1920,
         1080,
         false,
         {},
         2,
         {0, 0, 1600, 900},
         {0, 0, 1920, 1080},
         {200, 0, 1400, 900}},
        {"4:3 in a tall window",
         1920,
         1080,
         false,
         {},
         2,
         {0, 0, 600, 1000},
         {0, 0, 1920, 1080},
         {0, 275, 600, 725}},
        {"16:9 in a square",
         640,
         480,
         false,
         {},
         3,
         {0, 0, 1000, 1000},
         {0, 0, 640, 480},
         {0, 219, 1000, 781}},
        {"16:9 in a 21:9 window",
         640,
         480,
         false,
         {},
         3,
         {0, 0, 2100, 900},
         {0, 0, 640, 480},
         {250, 0, 1850, 900}},
        {"the window's own offset is kept",
         1920,
         1080,
         false,
         {},
         2,
         {100, 50, 1700, 950},
         {0, 0, 1920, 1080},
         {300, 50, 1500, 950}},
        {"zoom: the left half of the picture",
         1920,
         1080,
         true,
         {0, 0, 960, 1080},
         0,
         {0, 0, 800, 600},
         {0, 0, 960, 1080},
         {0, 0, 800, 600}},
        {"zoom: an inner rectangle",
         1920,
         1080,
         true,
         {480, 270, 1440, 810},
         0,
         {0, 0, 800, 600},
         {480, 270, 1440, 810},
         {0, 0, 800, 600}},
        {"zoom keeps the aspect of the shown part",
         1920,
         1080,
         true,
         {0, 0, 960, 1080},
         1,
         {0, 0, 1000, 1000},
         {0, 0, 960, 1080},
         {56, 0, 944, 1000}},
        {"edges outside the picture are not taken",
         1920,
         1080,
         true,
         {-10, -5, 2000, 1080},
         0,
         {0, 0, 100, 100},
         {0, 0, 1920, 1080},
         {0, 0, 100, 100}},
        {"no picture yet: nothing to keep the aspect of",
         0,
         0,
         false,
         {},
         1,
         {0, 0, 640, 480},
         {0, 0, 0, 0},
         {0, 0, 640, 480}},
        {"an empty zoom keeps the window",
         1920,
         1080,
         true,
         {500, 0, 500, 1080},
         1,
         {0, 0, 640, 480},
         {500, 0, 500, 1080},
         {0, 0, 640, 480}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        kxplay::PictureGeometry g;
        g.pictureWidth = c.w;
        g.pictureHeight = c.h;
        g.viewAreaSet = c.areaSet;
        g.viewArea = c.area;
        g.proportionMode = c.mode;
        // Both start empty, so a result that is never written shows up as {0, 0, 0, 0}.
        RECT picture{}, blit{};
        kxplay::ComputePicRectAndBltRect(g, c.window, picture, blit);
        EXPECT_EQ(picture, c.picture);
        EXPECT_EQ(blit, c.blit);
    }
}

TEST(RenderGeometry, ViewAreaTransformMapsTheZoomOntoTheViewport)
{
    struct Case
    {
        const char *why;
        bool set;
        RECT area;
        // Expected scale and translation, in viewport units where the visible range runs from -1
        // to 1 on both axes.
        float sx, sy, tx, ty;
    };
    // The scale is picture size over area size, and the translation brings the centre of the area
    // to 0. The left half scales x by 1920 / 960 = 2; its centre at -0.5 becomes -1, so tx is 1.
    // For the bottom-right quarter ty is +1 because y points up in the viewport. An area of zero
    // width gives the identity instead of a division by zero.
    const Case cases[] = {
        {"no view area", false, {0, 0, 960, 1080}, 1, 1, 0, 0},
        {"the whole picture", true, {0, 0, 1920, 1080}, 1, 1, 0, 0},
        {"the left half", true, {0, 0, 960, 1080}, 2, 1, 1, 0},
        {"the bottom-right quarter", true, {960, 540, 1920, 1080}, 2, 2, -1, 1},
        {"an empty area", true, {100, 100, 100, 200}, 1, 1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const kxplay::ViewTransform t = kxplay::ComputeViewAreaTransform(c.set, c.area, 1920, 1080);
        // The matrix is a flat 4x4 array with the scale on the diagonal (0, 5, 10, 15) and the
        // translation in elements 12 and 13.
        EXPECT_FLOAT_EQ(t.m[0], c.sx);
        EXPECT_FLOAT_EQ(t.m[5], c.sy);
        EXPECT_FLOAT_EQ(t.m[12], c.tx);
        EXPECT_FLOAT_EQ(t.m[13], c.ty);
        EXPECT_FLOAT_EQ(t.m[10], 1);
        EXPECT_FLOAT_EQ(t.m[15], 1);
    }
    // The results come back as left, right, top, bottom, which is not the order of the fields in
    // RECT.
    int l, r, t, b;
    // Fractions are multiplied by the picture size: 0.25 * 1920 = 480, 0.75 * 1920 = 1440, 0.5 *
    // 1080 = 540.
    kxplay::ViewAreaFromFractions(kx_rect{0.25f, 0.5f, 0.75f, 1.0f}, 1920, 1080, l, r, t, b);
    EXPECT_EQ(l, 480);
    EXPECT_EQ(r, 1440);
    EXPECT_EQ(t, 540);
    EXPECT_EQ(b, 1080);
}

// ---- Renderer base ------------------------------------------------------------------------------

TEST(BaseRender, ViewAreaIsSetOnlyWhenItDiffersFromThePicture)
{
    CBaseRender render(nullptr, false);
    render.SetPictureSize(1920, 1080);
    // The arguments are left, right, top, bottom. An area equal to the whole picture is accepted
    // but does not count as a zoom, though the counter still goes up.
    EXPECT_EQ(render.AdjustViewArea(0, 1920, 0, 1080), 0);
    EXPECT_FALSE(render.ViewAreaSet());
    EXPECT_EQ(render.ViewAreaCounter(), 1);
    // Half the width differs from the picture, so from here the area is in force.
    render.AdjustViewArea(0, 960, 0, 1080);
    EXPECT_TRUE(render.ViewAreaSet());
    EXPECT_EQ(render.ViewAreaCounter(), 2);
    EXPECT_EQ(render.ViewArea(), (RECT{0, 0, 960, 1080}));
    RECT window{0, 0, 1000, 1000}, picture{}, blit{};
    render.RenderActualProportion(1);
    // Reading the flag also clears it, so one change of mode is reported once.
    EXPECT_TRUE(render.TakeProportionChanged());
    EXPECT_FALSE(render.TakeProportionChanged());
    render.GetPicRectAndBltRect(picture, blit, window);
    EXPECT_EQ(picture, (RECT{0, 0, 960, 1080}));
    // The aspect kept is that of the 960x1080 zoom; the full 1920x1080 picture would have given a
    // wide, low rectangle instead.
    EXPECT_EQ(blit, (RECT{56, 0, 944, 1000}));
}

TEST(BaseRender, OsdTextsByPosition)
{
    CBaseRender render(nullptr, false);
    __osd_info_t info{};
    std::strcpy(info.Text, "Gate 3");
    info.Position = RECT{10, 20, 200, 40};
    // Positions run from 0 to 35, so -1 and 36 are the nearest values on either side that must be
    // refused.
    for (int bad : {-1, 36, 1000}) {
        EXPECT_EQ(render.SetOsdString(bad, info), -1) << bad;
        EXPECT_EQ(render.RemoveOsdstring(bad), -1) << bad;
    }
    // The refused calls above must not have left a text behind.
    EXPECT_FALSE(render.NeedOSDOrCallback());
    EXPECT_EQ(render.SetOsdString(0, info), 0);
    EXPECT_EQ(render.SetOsdString(35, info), 0);
    EXPECT_TRUE(render.NeedOSDOrCallback());
    // Removing a text hides it without wiping it: below, valid[0] is false while the text of
    // record 0 can still be read.
    EXPECT_EQ(render.RemoveOsdstring(0), 0);
    // The caller supplies both arrays with room for all 36 positions, hidden ones included.
    __osd_info_t all[36];
    bool valid[36];
    EXPECT_EQ(render.GetAllOsdstring(all, valid), 0);
    EXPECT_FALSE(valid[0]);
    EXPECT_TRUE(valid[35]);
    EXPECT_STREQ(all[0].Text, "Gate 3") << "a hidden record stays";
    EXPECT_EQ(all[35].Position.right, 200);
    // 36 records of 180 bytes each; this fails if the layout of the record changes.
    EXPECT_EQ(sizeof(all), 6480u);
}

struct CallbackLog
{
    // Both callbacks write into one list, so a test can check their order as well as their
    // arguments.
    std::vector<std::string> calls;
    static void wrapperDraw(void *context, void *user)
    {
        static_cast<CallbackLog *>(user)->calls.push_back(context ? "wrapper(context)" : "wrapper(0)");
    }
    static void drawFun(void *, unsigned w, unsigned h, void *user, unsigned x, unsigned y)
    {
        // Written as width x height + x + y, for example "draw 1200x900+200+0".
        static_cast<CallbackLog *>(user)->calls.push_back("draw " + std::to_string(w) + "x" +
                                                          std::to_string(h) + "+" + std::to_string(x) + "+" +
                                                          std::to_string(y));
    }
};

TEST(BaseRender, DrawFunctionBelongsToItsOwnWindow)
{
    // The addresses of these two ints serve as window handles; their values are of no interest.
    int window = 0;
    int other = 0;
    CBaseRender render(&window, false);
    CallbackLog log;
    // A draw function registered for another window is refused and leaves nothing registered, as
    // the next line checks.
    EXPECT_EQ(render.RegisterDrawFun(&CallbackLog::drawFun, &log, &other), -1);
    EXPECT_FALSE(render.NeedOSDOrCallback());
    EXPECT_EQ(render.RegisterDrawFun(&CallbackLog::drawFun, &log, &window), 0);
    render.SetSdkwrapperDrawCallback(&CallbackLog::wrapperDraw, &log);
    EXPECT_TRUE(render.NeedOSDOrCallback());
    // The draw function gets a size and an origin instead of edges: 1400 - 200 = 1200 wide, 900
    // high, at (200, 0). The wrapper callback runs before it.
    RECT blit{200, 0, 1400, 900};
    render.SetOSDAndInvokeCallback(nullptr, blit);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"wrapper(0)", "draw 1200x900+200+0"}));
    // A null function unregisters, and then the window argument may be null too. The wrapper
    // callback has to be cleared as well before the renderer stops asking for an overlay pass.
    EXPECT_EQ(render.RegisterDrawFun(nullptr, &log, nullptr), 0);
    render.SetSdkwrapperDrawCallback(nullptr, nullptr);
    EXPECT_FALSE(render.NeedOSDOrCallback());
}

// PNG files made by ffmpeg from one test picture, one per pixel layout.
std::vector<uint8_t> MakePng(const std::string &pixelFormat, std::vector<uint8_t> *rgba = nullptr)
{
    // The pixel layout is part of the name, so each layout has its own file, which later calls
    // reuse.
    const std::string path = Dir().file("overlay_" + pixelFormat + ".png");
    if (!std::filesystem::exists(path)) {
        const CommandResult r =
            RunCommand({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc2=size=44x30", "-frames:v", "1", "-pix_fmt", pixelFormat, path});
        // EXPECT rather than ASSERT, because the fatal form returns without a value and cannot be
        // used in a function that returns one.
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
    // The expected pixels are read back from the finished PNG, not from the test source, so what a
    // palette, grey or one-bit layout loses in encoding does not count as an error of the reader
    // under test.
    if (rgba) {
        const CommandResult r = RunCommand({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-i",
                                            path, "-f", "rawvideo", "-pix_fmt", "rgba", "-"});
        rgba->assign(r.out.begin(), r.out.end());
    }
    return ReadFileBytes(path);
}

TEST(BaseRender, OverlayPictureTableHoldsSixteen)
{
    // The PNG library must be loaded before the first upload is decoded.
    kxplay::kx_png::load_dll(nullptr);
    const std::vector<uint8_t> png = MakePng("rgba");
    const char *data = reinterpret_cast<const char *>(png.data());
    const int length = static_cast<int>(png.size());
    CBaseRender render(nullptr, false);
    // Ids start at 1 and are handed out in order up to 16, which leaves 0 free to mean no picture.
    for (int id = 1; id <= 16; ++id)
        EXPECT_EQ(render.UploadPictureFromMemory(data, length), id);
    EXPECT_EQ(render.UploadPictureFromMemory(data, length), -1) << "the seventeenth";
    // Deleting frees the id. With 5 as the one free place in a full table, the next upload must
    // get 5 again.
    EXPECT_EQ(render.DeletePicture(5), 0);
    EXPECT_EQ(render.Picture(5), nullptr);
    EXPECT_EQ(render.UploadPictureFromMemory(data, length), 5);
    EXPECT_NE(render.Picture(5), nullptr);
    // Deleting an id outside 1 to 16 counts as success, while looking one up gives null.
    EXPECT_EQ(render.DeletePicture(0), 0);
    EXPECT_EQ(render.DeletePicture(17), 0);
    EXPECT_EQ(render.Picture(0), nullptr);
    EXPECT_EQ(render.Picture(17), nullptr);

    struct Case
    {
        const char *why;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> noSignature = png;
    // The second byte of a PNG file is the 'P' of its signature, so this one change makes the file
    // unrecognisable.
    noSignature[1] = 'Q';
    // Seven bytes is one short of the eight-byte signature; the truncated file has a good
    // signature but loses the second half of its data.
    const Case broken[] = {
        {"seven bytes", std::vector<uint8_t>(png.begin(), png.begin() + 7)},
        {"no PNG signature", noSignature},
        {"truncated", std::vector<uint8_t>(png.begin(), png.begin() + static_cast<long>(png.size() / 2))},
        {"empty", {}},
    };
    for (const Case &c : broken) {
        SCOPED_TRACE(c.why);
        // A new renderer for each case, so the expected id is 1 every time.
        CBaseRender fresh(nullptr, false);
        const int id = fresh.UploadPictureFromMemory(reinterpret_cast<const char *>(c.bytes.data()),
                                                     static_cast<int>(c.bytes.size()));
        // The returned id does not tell whether the picture could be decoded. That shows in
        // Picture(), which gives null, and in DrawPicture(), which gives -1.
        EXPECT_EQ(id, 1) << "an undecodable picture still takes an id";
        EXPECT_EQ(fresh.Picture(id), nullptr);
        EXPECT_EQ(fresh.DrawPicture(id, nullptr, 1.0f), -1);
    }
    CBaseRender fresh(nullptr, false);
    // A negative length, unlike undecodable data, is refused outright and takes no id.
    EXPECT_EQ(fresh.UploadPictureFromMemory(data, -1), -1);
}

TEST(KxPng, EveryPngLayoutBecomesRgba)
{
    kxplay::kx_png::load_dll(nullptr);
    for (const char *format :
         {"rgba", "rgb24", "pal8", "gray", "ya8", "gray16be", "rgb48be", "rgba64be", "monob"}) {
        SCOPED_TRACE(format);
        std::vector<uint8_t> expected;
        const std::vector<uint8_t> png = MakePng(format, &expected);
        // 44 x 30 pixels of four bytes, 5280 in all. Checked before the loop below indexes into
        // the vector.
        ASSERT_EQ(expected.size(), 44u * 30 * 4);
        __KX_DEC_FRAME_S__ *picture =
            kxplay::kx_png::read_from_memory(reinterpret_cast<const char *>(png.data()),
                                             static_cast<int>(png.size()), sizeof(__KX_DEC_FRAME_S__));
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->Width, 44u);
        EXPECT_EQ(picture->Height, 30u);
        // 44 pixels * 4 bytes = 176, so the rows have no padding.
        EXPECT_EQ(picture->YStride, 176u);
        EXPECT_EQ(picture->HasAlpha, 1);
        // The pixels are packed RGBA held in the Y plane alone, so there is no chroma plane.
        EXPECT_EQ(picture->U, nullptr);
        // The largest difference of any byte is collected and checked once, instead of reporting
        // up to 5280 single mismatches.
        int worst = 0;
        for (uint32_t y = 0; y < 30; ++y)
            for (uint32_t x = 0; x < 176; ++x)
                worst = std::max(
                    worst, std::abs(int(picture->Y[y * picture->YStride + x]) - int(expected[y * 176 + x])));
        EXPECT_LE(worst, 1) << "16-bit samples may round differently, nothing more";
        // The picture is released with free, so the reader has to allocate it with malloc and not
        // with new.
        std::free(picture);
    }
}

// ---- Colour conversion and picture saving ---------------------------------------------------------

TEST(PictureColours, MatchFfmpegForBothByteOrdersAndBothLayouts)
{
    DecodedPicture decoded;
    // Without this check a failed decode would carry on to the next line and read through a null
    // record.
    ASSERT_NO_FATAL_FAILURE(DecodePicture(320, 240, 3, decoded));
    const __KX_DEC_FRAME_S__ &p = decoded.record->Dec;
    const size_t bytes = 320 * 240 * 3;

    std::vector<uint8_t> rgb(bytes), bgr(bytes), nv12Rgb(bytes), swapped(bytes);
    ASSERT_TRUE(kxplay::ConvertToRgb(p, rgb.data(), 320 * 3, kxplay::RgbOrder::Rgb));
    ASSERT_TRUE(kxplay::ConvertToRgb(p, bgr.data(), 320 * 3, kxplay::RgbOrder::Bgr));
    // Compared by signal-to-noise ratio and not byte for byte, because two converters may round
    // differently; 40 dB allows just small differences.
    const double psnr = Psnr(rgb, decoded.ffmpegRgb);
    EXPECT_GE(psnr, 40.0);
    // The two orders must differ in nothing but the exchange of the first and third byte of each
    // pixel.
    for (size_t i = 0; i < bytes; i += 3) {
        ASSERT_EQ(rgb[i], bgr[i + 2]);
        ASSERT_EQ(rgb[i + 2], bgr[i]);
    }

    // The same picture with interleaved chroma gives the same pixels.
    std::vector<uint8_t> uv(160 * 120 * 2);
    // 4:2:0 chroma has half the size each way, 160x120, and is woven here into pairs of U then V.
    // Reading goes through UVStride because the source rows may be padded.
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            uv[(y * 160 + x) * 2] = p.U[y * p.UVStride + x];
            uv[(y * 160 + x) * 2 + 1] = p.V[y * p.UVStride + x];
        }
    // The copy keeps the Y plane of the decoded picture and replaces just the chroma, so `uv` has
    // to outlive it.
    __KX_DEC_FRAME_S__ twoPlane = p;
    twoPlane.U = uv.data();
    // A null V plane marks the interleaved layout. The chroma row is then 160 pairs of two bytes,
    // hence a stride of 320.
    twoPlane.V = nullptr;
    twoPlane.UVStride = 320;
    ASSERT_TRUE(kxplay::ConvertToRgb(twoPlane, nv12Rgb.data(), 320 * 3, kxplay::RgbOrder::Rgb));
    // Wrapped in EXPECT_TRUE so that a mismatch does not print two vectors of 230400 bytes.
    EXPECT_TRUE(nv12Rgb == rgb);

    // Exchanging the chroma planes to get R, G, B order also exchanges the colour weights: clearly worse.
    libyuv::I420ToRGB24(p.Y, p.YStride, p.V, p.UVStride, p.U, p.UVStride, swapped.data(), 320 * 3, 320, 240);
    // 6 dB less means about four times the mean squared error, far more than rounding can explain.
    EXPECT_LT(Psnr(swapped, decoded.ffmpegRgb), psnr - 6.0);
}

TEST(PictureSaving, CaptureFormatFollowsTheExtension)
{
    struct Case
    {
        const char *path;
        int32_t format;
    };
    // The case of the extension does not matter, and whatever is not bmp or png becomes JPEG. In
    // "/p.png/x" the dot belongs to a folder, so that name has no extension.
    const Case cases[] = {
        {"/p/a.bmp", kxplay::kCaptureBmp},   {"/p/a.BMP", kxplay::kCaptureBmp},
        {"/p/a.png", kxplay::kCapturePng},   {"a.jpg", kxplay::kCaptureJpeg},
        {"/p/x", kxplay::kCaptureJpeg},      {"/p.png/x", kxplay::kCaptureJpeg},
        {"/p/a.jpeg", kxplay::kCaptureJpeg},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kxplay::CaptureFormatFromPath(c.path), c.format) << c.path;
}

// Receives saved pictures through two callback signatures. The bytes are copied, so the tests do
// not depend on the buffer after the callback has returned.
struct PngSink
{
    std::vector<uint8_t> bytes;
    int value = 0;
    uint64_t time = 0;
    static void buffer(unsigned char *data, unsigned length, int value, void *user)
    {
        auto *sink = static_cast<PngSink *>(user);
        sink->bytes.assign(data, data + length);
        sink->value = value;
    }
    static void picture(void *data, int length, uint64_t time, void *user)
    {
        auto *sink = static_cast<PngSink *>(user);
        auto *bytes = static_cast<uint8_t *>(data);
        sink->bytes.assign(bytes, bytes + length);
        sink->time = time;
    }
};

TEST(PictureSaving, ReachesCallbacksAndFilesAndReportsFailures)
{
    DecodedPicture decoded;
    ASSERT_NO_FATAL_FAILURE(DecodePicture(320, 240, 3, decoded));
    const __KX_DEC_FRAME_S__ &p = decoded.record->Dec;

    PngSink sink;
    // The meaning of the fields depends on the kind: the second is a callback or a file path, the
    // fourth is a value handed to the callback or the file format, the fifth a time. The cast to
    // void* switches off type checking, so the function must have exactly the signature its kind
    // calls for.
    _CAPTURE_CALLBACK_PARAM_ kind1{kxplay::kCaptureToBufferCallback,
                                   reinterpret_cast<void *>(&PngSink::buffer), &sink, 77, 0};
    ASSERT_TRUE(kxplay::SaveDecodedPicture(p, kind1));
    EXPECT_EQ(sink.value, 77);
    const std::string fromCallback = Dir().file("callback.png");
    ASSERT_TRUE(WriteFileBytes(fromCallback, sink.bytes));
    DecodedImage image;
    // The file is read by an independent library, and since PNG is lossless, any difference from
    // ffmpeg's pixels comes from the colour conversion.
    ASSERT_TRUE(ReadImageWithPil(fromCallback, image));
    EXPECT_EQ(image.format, "PNG");
    EXPECT_GE(Psnr(image.rgb, decoded.ffmpegRgb), 40.0);

    PngSink sink2;
    // The time needs more than 32 bits, so a truncation on the way to the callback would show.
    _CAPTURE_CALLBACK_PARAM_ kind2{kxplay::kCaptureToPictureCallback,
                                   reinterpret_cast<void *>(&PngSink::picture), &sink2, 1, 0x123456789ABCull};
    ASSERT_TRUE(kxplay::SaveDecodedPicture(p, kind2));
    EXPECT_EQ(sink2.time, 0x123456789ABCull);
    // Both callback kinds must deliver the same PNG for the same picture.
    EXPECT_TRUE(sink2.bytes == sink.bytes);

    struct FileCase
    {
        const char *name;
        const char *identify;
    };
    for (const FileCase &c : {FileCase{"shot.png", "PNG 320 240"}, FileCase{"shot.jpg", "JPEG 320 240"},
                              FileCase{"shot.bmp", "BMP3 320 240"}, FileCase{"shot", "JPEG 320 240"}}) {
        SCOPED_TRACE(c.name);
        const std::string path = Dir().file(c.name);
        // The path field is not const, hence the cast; `path` has to live until the save is done.
        _CAPTURE_CALLBACK_PARAM_ kind3{kxplay::kCaptureToFile, const_cast<char *>(path.c_str()), nullptr,
                                       kxplay::CaptureFormatFromPath(path), 0};
        ASSERT_TRUE(kxplay::SaveDecodedPicture(p, kind3));
        EXPECT_EQ(IdentifyImage(path), c.identify);
    }

    // The parent folder does not exist, and saving is expected to fail rather than create it.
    const std::string nowhere = Dir().file("missing-folder/shot.png");
    struct FailCase
    {
        const char *why;
        _CAPTURE_CALLBACK_PARAM_ request;
    };
    // Each request is wrong in one respect: the target, a null path, a null callback or a kind
    // with no meaning. Every one must return false without a crash.
    const FailCase failures[] = {
        {"a file that cannot be created",
         {kxplay::kCaptureToFile, const_cast<char *>(nowhere.c_str()), nullptr, 1, 0}},
        {"a folder as the file",
         {kxplay::kCaptureToFile, const_cast<char *>(Dir().path().c_str()), nullptr, 1, 0}},
        {"no path", {kxplay::kCaptureToFile, nullptr, nullptr, 1, 0}},
        {"no callback", {kxplay::kCaptureToBufferCallback, nullptr, nullptr, 0, 0}},
        {"unknown kind", {4, reinterpret_cast<void *>(&PngSink::buffer), &sink, 0, 0}},
    };
    for (const FailCase &c : failures) {
        SCOPED_TRACE(c.why);
        EXPECT_FALSE(kxplay::SaveDecodedPicture(p, c.request));
    }
    // The failed save must not have left a file behind.
    EXPECT_FALSE(std::filesystem::exists(nowhere));
    std::vector<uint8_t> rgb(320 * 240 * 3);
    // The request is the one that worked above, so the refusals come from the missing RGB buffer
    // and the missing picture.
    EXPECT_FALSE(CBaseRender::SaveImageWithoutLock(&p, kind1, nullptr));
    EXPECT_FALSE(CBaseRender::SaveImageWithoutLock(nullptr, kind1, rgb.data()));
}

// ---- Video render wrapper -------------------------------------------------------------------------

// A renderer that records what the wrapper asks of it; stands where a view-backed renderer plugs in.
struct RecordingRender : kxplay::CHeadlessRender
{
    RecordingRender(void *window, bool fisheye) : CHeadlessRender(window, fisheye) {}
    // Records the mode and reports success without calling the base class, so the tests see what
    // the wrapper asked for and in what order.
    int FishSetMode(kxFISHEYE_COMB_TYPE_E mode) override
    {
        modes.push_back(mode);
        return 0;
    }
    int FishControl(_FISH_CONTROL_REQ_S_ *) override
    {
        ++controls;
        return 0;
    }
    // Counts the picture and still passes it on, so the inherited handling of pictures runs as
    // usual.
    int Update(__KX_DEC_FRAME_S__ *frame) override
    {
        ++updates;
        return CHeadlessRender::Update(frame);
    }
    std::vector<int> modes;
    int updates = 0;
    int controls = 0;
};

struct Made
{
    int appType;
    bool fisheye;
    // Not owned here: the factory hands the object to the wrapper, so use this pointer only while
    // the wrapper still has that renderer.
    RecordingRender *render;
};
// Global because the factory is a plain function pointer with no user argument through which a
// test could pass its own list.
std::vector<Made> g_made;

CBaseRender *MakeRecording(int appType, void *window, bool fisheye)
{
    auto *render = new RecordingRender(window, fisheye);
    g_made.push_back(Made{appType, fisheye, render});
    return render;
}

struct Messages
{
    std::vector<unsigned> got;
    static void record(unsigned message, void *user)
    {
        static_cast<Messages *>(user)->got.push_back(message);
    }
};

// Supplies a valid callback to register; the test that uses it looks at the window and the
// renderer, not at the pictures.
struct BitmapSinkForMarker
{
    int calls = 0;
    static void record(const KXPlayPictureInfo *, void *user)
    {
        ++static_cast<BitmapSinkForMarker *>(user)->calls;
    }
};

class RenderWrapper : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Drops the entries of the previous test, whose pointers refer to renderers of a wrapper
        // that no longer exists.
        g_made.clear();
        // The factory is static and shared by all wrappers, so it must be set before a test gives
        // its wrapper a window, and TearDown must reset it for the tests that follow.
        VideoRenderWrapper::SetRenderFactory(&MakeRecording);
    }
    void TearDown() override { VideoRenderWrapper::SetRenderFactory(nullptr); }

    // Makes a 64x48 picture which the caller must free. The fisheye bit in its header is what the
    // wrapper uses to tell fisheye pictures from plain ones.
    static __KX_PICTURE_S__ *Picture(bool fisheyeBit)
    {
        __KX_PICTURE_S__ *p = kxplay::AllocPictureRecord(64, 48);
        // Exactly four bytes are copied, without a terminating zero.
        std::memcpy(p->Head.FrameTag, "KXFm", 4);
        p->Head.FrameType = 'I';
        p->Head.Channel = 9;
        p->Head.Video.FishEye = fisheyeBit ? 1 : 0;
        return p;
    }
    static void Draw(VideoRenderWrapper &wrapper, bool fisheyeBit)
    {
        __KX_PICTURE_S__ *p = Picture(fisheyeBit);
        wrapper.Render(p);
        // Freed as soon as Render returns, so the wrapper must not keep a pointer to the record.
        kxplay::FreePictureRecord(p);
    }

    // The tests need just its address, as a window handle.
    int m_window = 0;
};

TEST_F(RenderWrapper, DesktopRendererTakesFisheyeModeFromTheFirstFisheyePicture)
{
    VideoRenderWrapper wrapper(4);
    Messages messages;
    wrapper.SetStatusCallback(&Messages::record, &messages);
    ASSERT_EQ(wrapper.SetPlayWnd(&m_window), 0);
    ASSERT_EQ(g_made.size(), 1u);
    EXPECT_FALSE(g_made[0].fisheye) << "the desktop renderer is made once, plain";
    RecordingRender *render = g_made[0].render;

    EXPECT_EQ(wrapper.FishSetMode(static_cast<kxFISHEYE_COMB_TYPE_E>(3)), 0);
    EXPECT_TRUE(render->modes.empty()) << "only the request is stored";
    // The first fisheye picture applies the stored mode 3 and sends one message. A second one
    // changes nothing, because mode and picture kind are already current.
    Draw(wrapper, true);
    EXPECT_EQ(render->modes, (std::vector<int>{3}));
    Draw(wrapper, true);
    EXPECT_EQ(render->modes, (std::vector<int>{3}));
    EXPECT_EQ(messages.got, (std::vector<unsigned>{KXPLAY_MSG_FISHEYE_FRAMES}));
    // A plain picture returns the same renderer to mode 41, the value of KXFISHEYE_MODE_NONE, and
    // sends the opposite message.
    Draw(wrapper, false);
    EXPECT_EQ(render->modes, (std::vector<int>{3, 41}));
    EXPECT_EQ(messages.got, (std::vector<unsigned>{KXPLAY_MSG_FISHEYE_FRAMES, KXPLAY_MSG_NORMAL_FRAMES}));
    EXPECT_EQ(render->updates, 3);
    // Three pictures and two mode changes later it is still the one renderer made by SetPlayWnd.
    EXPECT_EQ(g_made.size(), 1u);
}

TEST_F(RenderWrapper, OtherApplicationsSwapRendererFormKeepingSettings)
{
    VideoRenderWrapper wrapper(2);
    ASSERT_EQ(wrapper.SetPlayWnd(&m_window), 0);
    ASSERT_EQ(g_made.size(), 1u);
    EXPECT_FALSE(g_made[0].fisheye);
    __osd_info_t osd{};
    std::strcpy(osd.Text, "lobby");
    wrapper.SetOsdString(4, osd);
    // Gives the renderer a picture size of 64x48 first, so that the area set next, 32 wide,
    // differs from the picture and counts as a zoom.
    Draw(wrapper, false);
    wrapper.AdjustViewArea(0, 32, 0, 48);
    wrapper.RenderActualProportion(2);

    EXPECT_EQ(wrapper.FishSetMode(KXFISHEYE_MODE_NONE), 0);
    EXPECT_EQ(g_made.size(), 1u) << "the plain form serves mode 41";
    // With this application type a fisheye mode needs a different renderer, which is made and
    // given the mode at once, without waiting for a fisheye picture as the desktop does.
    EXPECT_EQ(wrapper.FishSetMode(static_cast<kxFISHEYE_COMB_TYPE_E>(3)), 0);
    ASSERT_EQ(g_made.size(), 2u);
    EXPECT_TRUE(g_made[1].fisheye);
    RecordingRender *render = g_made[1].render;
    EXPECT_EQ(render->modes, (std::vector<int>{3}));
    // The new renderer never received these calls itself: the wrapper has to carry over the zoom,
    // the proportion mode and the text at position 4.
    EXPECT_TRUE(render->ViewAreaSet());
    EXPECT_EQ(render->ViewArea(), (RECT{0, 0, 32, 48}));
    EXPECT_EQ(render->ProportionMode(), 2);
    EXPECT_TRUE(render->OsdShown(4));
    EXPECT_STREQ(render->Osd(4).Text, "lobby");

    Draw(wrapper, true);
    EXPECT_EQ(render->modes, (std::vector<int>{3})) << "the requested mode is current";
    // The fisheye renderer stays in place for plain pictures and is set to mode 0, where the
    // desktop renderer would go to 41.
    Draw(wrapper, false);
    EXPECT_EQ(render->modes, (std::vector<int>{3, 0})) << "plain pictures show the undewarped disc";
    EXPECT_EQ(wrapper.FishControl(nullptr), 0);
    EXPECT_EQ(render->controls, 1) << "reaches the renderer while a mode other than 41 is current";
}

TEST_F(RenderWrapper, WindowChoosesRendererByApplicationType)
{
    struct Case
    {
        const char *why;
        int appType;
        kxFISHEYE_COMB_TYPE_E requested;
        bool fisheye;
    };
    // Two things decide the form: the application type and the mode requested before the window
    // arrives. Type 4 gets the plain renderer for either mode, while type 1 gets the fisheye form
    // once mode 5 has been requested.
    const Case cases[] = {
        {"desktop, no fisheye", 4, KXFISHEYE_MODE_NONE, false},
        {"desktop, fisheye requested: still the plain one", 4, static_cast<kxFISHEYE_COMB_TYPE_E>(5), false},
        {"other type, no fisheye", 1, KXFISHEYE_MODE_NONE, false},
        {"other type, fisheye requested before the window", 1, static_cast<kxFISHEYE_COMB_TYPE_E>(5), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Each case makes its own renderer, so the count below starts from zero.
        g_made.clear();
        VideoRenderWrapper wrapper(c.appType);
        // The request must survive until there is a window, since no renderer exists yet to hold
        // it.
        wrapper.FishSetMode(c.requested);
        EXPECT_TRUE(g_made.empty()) << "no renderer without a window";
        ASSERT_EQ(wrapper.SetPlayWnd(&m_window), 0);
        ASSERT_EQ(g_made.size(), 1u);
        EXPECT_EQ(g_made[0].appType, c.appType);
        EXPECT_EQ(g_made[0].fisheye, c.fisheye);
        EXPECT_EQ(g_made[0].render->Window(), &m_window);
        EXPECT_EQ(wrapper.SetPlayWnd(nullptr), 0);
        EXPECT_EQ(wrapper.Window(), nullptr);
        EXPECT_TRUE(wrapper.HasRenderer()) << "a null window keeps the renderer";
    }
}

TEST_F(RenderWrapper, PictureCallbackInstanceNeverGetsARendererFromFisheyeModes)
{
    VideoRenderWrapper wrapper(2);
    BitmapSinkForMarker sink;
    PictureCallbackParam param{&BitmapSinkForMarker::record, &sink, nullptr, 0};
    ASSERT_EQ(wrapper.RegisterPictureCallback(&param), 0);
    // Registering a picture callback sets a non-null marker as the window, so a non-null Window()
    // does not by itself mean that a renderer exists or can be made.
    ASSERT_NE(wrapper.Window(), nullptr);
    // The same call on a type 2 wrapper with a real window makes a fisheye renderer, as the swap
    // test above shows.
    EXPECT_EQ(wrapper.FishSetMode(static_cast<kxFISHEYE_COMB_TYPE_E>(3)), 0);
    EXPECT_EQ(wrapper.FishSetMode(KXFISHEYE_MODE_NONE), 0);
    EXPECT_TRUE(g_made.empty()) << "the marker is not a window to draw into";
    EXPECT_FALSE(wrapper.HasRenderer());
}

TEST_F(RenderWrapper, WithoutRendererOverlayCallsFail)
{
    VideoRenderWrapper wrapper(4);
    const char png[8] = {};
    __osd_info_t osd{};
    // Values no picture size can have: they show that GetPlayPicSize reports success and yet
    // leaves both outputs untouched when there is no renderer.
    int w = -7, h = -7;
    EXPECT_EQ(wrapper.UploadPictureFromMemory(png, 8), -1);
    EXPECT_EQ(wrapper.DeletePicture(1), -1);
    EXPECT_EQ(wrapper.DrawLine(nullptr, 0), -1);
    EXPECT_EQ(wrapper.DrawPicture(1, nullptr, 1.0f), -1);
    EXPECT_EQ(wrapper.RegisterSdkwrapperDrawCallback(&CallbackLog::wrapperDraw, nullptr), -1);
    EXPECT_EQ(wrapper.FishControl(nullptr), -1);
    // Unlike the overlay calls above, setting a text succeeds without a renderer.
    EXPECT_EQ(wrapper.SetOsdString(0, osd), 0);
    EXPECT_EQ(wrapper.GetPlayPicSize(&w, &h), 0);
    EXPECT_EQ(w, -7);
    EXPECT_EQ(h, -7);
    Draw(wrapper, false); // nothing to draw into: no crash
}

TEST_F(RenderWrapper, HeadlessRendererRunsTheWrapperDrawCallbackPerPicture)
{
    // A null factory brings back the built-in choice of renderer, undoing what SetUp has set.
    VideoRenderWrapper::SetRenderFactory(nullptr);
    VideoRenderWrapper wrapper(4);
    ASSERT_EQ(wrapper.SetPlayWnd(&m_window), 0);
    struct Overlay
    {
        VideoRenderWrapper *wrapper;
        int calls = 0;
        int drawLine = 0;
        static void draw(void *context, void *user)
        {
            auto *o = static_cast<Overlay *>(user);
            EXPECT_EQ(context, nullptr);
            ++o->calls;
            kx_rect line{0, 0, 1, 1};
            // Calls back into the wrapper while Render is still running on this thread, so Render
            // must not hold a lock that DrawLine waits for.
            o->drawLine = o->wrapper->DrawLine(&line, 1); // from inside the callback: no deadlock
        }
    } overlay{&wrapper};
    // Has to come after SetPlayWnd, since registering without a renderer returns -1.
    ASSERT_EQ(wrapper.RegisterSdkwrapperDrawCallback(&Overlay::draw, &overlay), 0);
    Draw(wrapper, false);
    Draw(wrapper, false);
    EXPECT_EQ(overlay.calls, 2);
    EXPECT_EQ(overlay.drawLine, -1) << "a renderer without a view draws no lines";
    int w = 0, h = 0;
    // The size is that of the pictures drawn, 64x48; the window plays no part in it.
    wrapper.GetPlayPicSize(&w, &h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
}

TEST_F(RenderWrapper, BlackPictureIsThirtyTwoSquareAndBlack)
{
    VideoRenderWrapper wrapper(4);
    const __KX_PICTURE_S__ *black = wrapper.BlackPicture();
    ASSERT_NE(black, nullptr);
    // Compared as four raw bytes, because the tag need not be terminated.
    EXPECT_EQ(std::memcmp(black->Head.FrameTag, "KXFm", 4), 0);
    EXPECT_EQ(black->Head.FrameType, 'I');
    EXPECT_EQ(black->Head.EncodeType, 1);
    EXPECT_EQ(black->Head.Video.Width, 32);
    EXPECT_EQ(black->Head.Video.Height, 32);
    EXPECT_EQ(black->Head.Video.FrameRate, 25);
    EXPECT_EQ(black->Dec.YStride, 32u);
    EXPECT_EQ(black->Dec.UVStride, 16u);
    EXPECT_EQ(black->Dec.Synthetic, 1);
    // The stride of 32 equals the width, so the luma plane can be walked as one run of 1024 bytes.
    for (int i = 0; i < 32 * 32; ++i)
        ASSERT_EQ(black->Dec.Y[i], 0);
    // 128 is neutral chroma. With zero in these planes the picture would come out green instead of
    // black.
    for (int i = 0; i < 16 * 16; ++i) {
        ASSERT_EQ(black->Dec.U[i], 128);
        ASSERT_EQ(black->Dec.V[i], 128);
    }
}

struct BitmapSink
{
    std::vector<uint8_t> bytes;
    uint64_t time = 0;
    int calls = 0;
    static void record(const KXPlayPictureInfo *info, void *user)
    {
        auto *sink = static_cast<BitmapSink *>(user);
        ++sink->calls;
        sink->bytes.assign(info->Data, info->Data + info->Length);
        sink->time = info->Time;
    }
};

// Reads four bytes, lowest first, without checking the range, so the caller must have checked the
// size. The top byte is widened to unsigned before the shift, so that a negative number such as a
// height of -720 comes out correctly.
int32_t Le32(const std::vector<uint8_t> &b, size_t at)
{
    return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24);
}

TEST_F(RenderWrapper, PictureCallbackGetsBitmapsStandardReadersOpen)
{
    struct Case
    {
        const char *why;
        int width, height;
        size_t expectedBytes;
    };
    // A bitmap is a 54-byte header plus rows padded to a multiple of four. 1280 * 3 = 3840 needs
    // no padding and gives 3840 * 720 + 54 = 2764854; 954 is padded to 956.
    const Case cases[] = {
        {"1280 x 720", 1280, 720, 2764854},
        {"rows that need padding (318 * 3 = 954)", 318, 240, 54 + 956 * 240},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        DecodedPicture decoded;
        ASSERT_NO_FATAL_FAILURE(DecodePicture(c.width, c.height, 0, decoded));
        // A recognisable time is put into the header to check that it reaches the callback
        // unchanged.
        decoded.record->Head.Time = 1234567;
        VideoRenderWrapper wrapper(4);
        BitmapSink sink;
        PictureCallbackParam param{&BitmapSink::record, &sink, nullptr, 0};
        ASSERT_EQ(wrapper.RegisterPictureCallback(&param), 0);
        EXPECT_NE(wrapper.Window(), nullptr) << "the instance decodes for display";
        wrapper.Render(decoded.record);
        // Fatal, like the size check after it, because the header bytes are indexed directly
        // below.
        ASSERT_EQ(sink.calls, 1);
        ASSERT_EQ(sink.bytes.size(), c.expectedBytes);
        EXPECT_EQ(sink.time, 1234567u);
        EXPECT_EQ(sink.bytes[0], 'B');
        EXPECT_EQ(sink.bytes[1], 'M');
        // The header fields read here are the file size at offset 2, the start of the pixels at
        // 10, the width at 18 and the height at 22.
        EXPECT_EQ(Le32(sink.bytes, 2), static_cast<int32_t>(c.expectedBytes));
        EXPECT_EQ(Le32(sink.bytes, 10), 54);
        EXPECT_EQ(Le32(sink.bytes, 18), c.width);
        // In a bitmap a negative height means that the first row stored is the top one.
        EXPECT_EQ(Le32(sink.bytes, 22), -c.height) << "rows top-down";
        const std::string path = Dir().file("callback.bmp");
        ASSERT_TRUE(WriteFileBytes(path, sink.bytes));
        DecodedImage image;
        std::string error;
        ASSERT_TRUE(ReadImageWithPil(path, image, &error)) << error;
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_GE(Psnr(image.rgb, decoded.ffmpegRgb), 40.0);
    }
}

// A 24-bit BMP of width x height with its top half red and bottom half blue, bottom-up or top-down.
std::vector<uint8_t> TwoColourBitmap(int width, int height, bool topDown, int bitsPerPixel = 24,
                                     int compression = 0)
{
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t *px = &rgb[(size_t(y) * width + x) * 3];
            // Red is 220 in the upper half and blue in the lower. With a height of 50, rows 0 to
            // 24 are red and rows 25 to 49 blue.
            px[0] = y < height / 2 ? 220 : 20;
            px[1] = 20;
            px[2] = y < height / 2 ? 20 : 220;
        }
    kxplatform::RgbImage image{rgb.data(), width, height, width * 3};
    std::vector<uint8_t> bmp;
    EXPECT_TRUE(kxplatform::EncodeBmp(image, bmp));
    if (topDown) {
        // The row length rounded up to a multiple of four: for a width of 101, 303 becomes 304.
        const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
        std::vector<uint8_t> flipped(bmp.begin(), bmp.begin() + 54);
        // The encoder writes the bottom row first, so copying the stored rows from last to first
        // gives top-down order; the padding moves along with each row.
        for (int y = height - 1; y >= 0; --y)
            flipped.insert(flipped.end(), bmp.begin() + 54 + y * stride, bmp.begin() + 54 + (y + 1) * stride);
        const int32_t negative = -height;
        // The height must turn negative together with the row order, or a reader would show the
        // picture upside down.
        std::memcpy(&flipped[22], &negative, 4);
        bmp = flipped;
    }
    // Just the header is patched, at offset 28 for the bits per pixel and 30 for the compression.
    // The pixels stay 24-bit and uncompressed, so other values give a bitmap whose header must be
    // refused.
    bmp[28] = static_cast<uint8_t>(bitsPerPixel);
    bmp[30] = static_cast<uint8_t>(compression);
    return bmp;
}

TEST_F(RenderWrapper, BitmapBecomesTheStillPictureUpright)
{
    // An odd width makes padded rows, so a reader that ignores the padding would give a skewed
    // picture.
    const std::vector<uint8_t> bottomUp = TwoColourBitmap(101, 50, false);
    const std::vector<uint8_t> topDown = TwoColourBitmap(101, 50, true);
    std::vector<uint8_t> pictures[2];
    int k = 0;
    for (const std::vector<uint8_t> *bmp : {&bottomUp, &topDown}) {
        SCOPED_TRACE(k == 0 ? "bottom-up" : "top-down");
        VideoRenderWrapper wrapper(4);
        // With no callback and just a bitmap, registration serves to set the still picture.
        PictureCallbackParam param{nullptr, nullptr, bmp->data(), static_cast<int32_t>(bmp->size())};
        ASSERT_EQ(wrapper.RegisterPictureCallback(&param), 0);
        const __KX_PICTURE_S__ *still = wrapper.StillPicture();
        ASSERT_NE(still, nullptr);
        EXPECT_EQ(still->Dec.Width, 101u);
        // The height is positive for the top-down bitmap too, although its header says -50.
        EXPECT_EQ(still->Dec.Height, 50u);
        EXPECT_EQ(still->Head.Video.Width, 101);
        EXPECT_EQ(still->Head.Video.Height, 50);
        EXPECT_EQ(still->Head.Video.FrameRate, 25);
        EXPECT_EQ(still->Head.EncodeType, 1);
        EXPECT_EQ(still->Head.Time, 0u);
        EXPECT_EQ(still->Dec.Synthetic, 1);
        EXPECT_GT(still->Dec.V[0], 200) << "red (high Cr) on top";
        // 50 rows of luma have 25 rows of chroma, so row 24 is the last one.
        EXPECT_GT(still->Dec.U[still->Dec.UVStride * 24], 200) << "blue (high Cb) at the bottom";
        std::vector<uint8_t> rgb(101 * 50 * 3);
        ASSERT_TRUE(kxplay::ConvertToRgb(still->Dec, rgb.data(), 101 * 3, kxplay::RgbOrder::Rgb));
        pictures[k++] = rgb;
    }
    // Both row orders must end in the same pixels, so neither was turned over or shifted.
    EXPECT_TRUE(pictures[0] == pictures[1]);
}

TEST_F(RenderWrapper, InvalidBitmapsGiveNoStillPictureButTheCallbackStays)
{
    // At a width of 100 a row is exactly 300 bytes, so cutting 300 bytes off the end below removes
    // one whole row.
    const std::vector<uint8_t> good = TwoColourBitmap(100, 50, false);
    std::vector<uint8_t> notBm = good;
    notBm[0] = 'X';
    std::vector<uint8_t> zeroWidth = good;
    // The width is the four-byte field at offset 18.
    std::memset(&zeroWidth[18], 0, 4);
    struct Case
    {
        const char *why;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"32 bits per pixel", TwoColourBitmap(100, 50, false, 32)},
        {"compressed", TwoColourBitmap(100, 50, false, 24, 1)},
        {"not a bitmap", notBm},
        {"zero width", zeroWidth},
        {"rows missing at the end", std::vector<uint8_t>(good.begin(), good.end() - 300)},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 54)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        VideoRenderWrapper wrapper(4);
        BitmapSink sink;
        PictureCallbackParam param{&BitmapSink::record, &sink, c.bytes.data(),
                                   static_cast<int32_t>(c.bytes.size())};
        // Registration still reports success for an unusable bitmap; the failure shows in
        // StillPicture() being null.
        ASSERT_EQ(wrapper.RegisterPictureCallback(&param), 0);
        EXPECT_EQ(wrapper.StillPicture(), nullptr);
        EXPECT_NE(wrapper.Window(), nullptr);
        // The callback must work on its own: a picture drawn now still arrives as one call.
        Draw(wrapper, false);
        EXPECT_EQ(sink.calls, 1);
    }
    // The unchanged bitmap is accepted, which shows that the refusals above come from the damage
    // done in each case.
    VideoRenderWrapper wrapper(4);
    PictureCallbackParam param{nullptr, nullptr, good.data(), static_cast<int32_t>(good.size())};
    wrapper.RegisterPictureCallback(&param);
    ASSERT_NE(wrapper.StillPicture(), nullptr);
    wrapper.RegisterPictureCallback(nullptr);
    EXPECT_EQ(wrapper.StillPicture(), nullptr) << "a null param drops the still picture";
}

} // namespace
