/*
 * Decodes a PNG from memory into four-channel, 8-bit rows using libpng. read_from_memory checks
 * its arguments and the signature, creates the libpng structures and hands a job to readImage,
 * which sets the conversions, allocates one block and decodes into it. Input arrives through
 * png_read_data, and libpng errors jump back to readImage, which then returns false. load_dll must
 * have been called first, or every decode returns null.
 */
#include "render/kx_png.h"

#include <atomic>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <png.h>
#include "PlayLog.h"

namespace kxplay {
namespace {

// Set by load_dll and left set by unload_dll; atomic, so threads may load and decode at the same
// time.
std::atomic<bool> s_png_init_success{false};

// Overlay pictures are icons and logos; the bound keeps a small hostile file from asking for gigabytes.
constexpr png_uint_32 kMaxSide = 4096;
constexpr size_t kPngSignatureBytes = 8;

// A cursor over the caller's bytes; offset never passes length, which the subtraction in
// png_read_data depends on.
struct MemoryReader
{
    const uint8_t *data = nullptr;
    size_t length = 0;
    size_t offset = 0;
};

// Everything that changes between setjmp and longjmp lives here, outside the function that calls setjmp.
struct PngReadJob
{
    MemoryReader reader;
    png_structp png = nullptr;
    png_infop info = nullptr;
    size_t headroom = 0;
    uint8_t *block = nullptr;
    const char *failure = nullptr;
};

// libpng requires an error handler not to return, so this jumps to the setjmp in readImage. The
// message is not kept.
void pngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

bool readImage(PngReadJob *job)
{
    // Any libpng error in the calls below lands here. The job belongs to the caller, so a block
    // already allocated can still be freed there.
    if (setjmp(png_jmpbuf(job->png)))
        return false;
    png_set_read_fn(job->png, &job->reader, &kx_png::png_read_data);
    png_set_user_limits(job->png, kMaxSide, kMaxSide);
    png_read_info(job->png, job->info);

    const int bitDepth = png_get_bit_depth(job->png, job->info);
    const int colorType = png_get_color_type(job->png, job->info);
    if (bitDepth == 16)
        png_set_strip_16(job->png);
    png_set_interlace_handling(job->png);
    // Spreads 1, 2 and 4-bit samples out to one byte each.
    png_set_packing(job->png);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(job->png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(job->png);
    if (png_get_valid(job->png, job->info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(job->png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(job->png);
    // Pictures without alpha get an opaque one, so every picture is four channels for the views.
    png_set_filler(job->png, 0xFF, PNG_FILLER_AFTER);
    // Applies the requested conversions to info, so the queries below describe the output rows and
    // not the stored ones.
    png_read_update_info(job->png, job->info);

    const png_uint_32 width = png_get_image_width(job->png, job->info);
    const png_uint_32 height = png_get_image_height(job->png, job->info);
    const int channels = png_get_channels(job->png, job->info);
    if (channels != 4 || width == 0 || height == 0 || png_get_rowbytes(job->png, job->info) != width * 4u)
        png_error(job->png, "unexpected layout");

    // Block layout is headroom, rows, then row pointers aligned to 8. For headroom 1002 and a 3 x
    // 2 picture, rows take 12 bytes each and end at 1026, the pointers start at 1032, and with
    // 8-byte pointers the total is 1048.
    const size_t rowBytes = (static_cast<size_t>(width) * 4 + 3) & ~static_cast<size_t>(3);
    const size_t rowsOffset = job->headroom;
    const size_t pointersOffset = (rowsOffset + rowBytes * height + 7) & ~static_cast<size_t>(7);
    const size_t total = pointersOffset + sizeof(png_bytep) * height;
    job->block = static_cast<uint8_t *>(std::malloc(total));
    if (!job->block) {
        job->failure = "Out of memory";
        return false;
    }
    // Zeroing the headroom leaves the frame fields not set below at zero.
    std::memset(job->block, 0, job->headroom);
    auto *rows = reinterpret_cast<png_bytep *>(job->block + pointersOffset);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = job->block + rowsOffset + rowBytes * y;
    png_read_image(job->png, rows);
    png_read_end(job->png, nullptr);

    auto *picture = reinterpret_cast<__KX_DEC_FRAME_S__ *>(job->block);
    picture->Y = job->block + rowsOffset;
    picture->Width = width;
    picture->Height = height;
    picture->YStride = static_cast<uint32_t>(rowBytes);
    picture->UVStride = 0;
    picture->HasAlpha = 1;
    return true;
}

} // namespace

int kx_png::load_dll(const char *)
{
    s_png_init_success.store(true);
    return 0;
}

int kx_png::unload_dll()
{
    return 0;
}

void kx_png::png_read_data(png_struct_def *png, unsigned char *out, size_t length)
{
    auto *reader = static_cast<MemoryReader *>(png_get_io_ptr(png));
    // Compares with what remains instead of adding to offset, so a huge length cannot wrap around.
    if (length > reader->length - reader->offset)
        png_error(png, "read past the end of the PNG data");
    std::memcpy(out, reader->data + reader->offset, length);
    reader->offset += length;
}

__KX_DEC_FRAME_S__ *kx_png::read_from_memory(const char *data, int length, int headroom)
{
    // The headroom must hold the frame header, because readImage writes it at the start of the
    // block.
    if (!data || length < static_cast<int>(kPngSignatureBytes) || !s_png_init_success.load() ||
        headroom < static_cast<int>(sizeof(__KX_DEC_FRAME_S__)))
        return nullptr;
    if (png_sig_cmp(reinterpret_cast<png_const_bytep>(data), 0, kPngSignatureBytes) != 0)
        return nullptr;

    PngReadJob job;
    job.reader.data = reinterpret_cast<const uint8_t *>(data);
    job.reader.length = static_cast<size_t>(length);
    job.headroom = static_cast<size_t>(headroom);
    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!job.png) {
        PlayLog("Couldn't allocate memory for PNG file or incompatible PNG dll\n");
        return nullptr;
    }
    job.info = png_create_info_struct(job.png);
    if (!job.info) {
        PlayLog("Couldn't create image information for PNG file\n");
        png_destroy_read_struct(&job.png, nullptr, nullptr);
        return nullptr;
    }
    const bool ok = readImage(&job);
    // Frees only libpng's own structures; the block was allocated with malloc and stays with the
    // job.
    png_destroy_read_struct(&job.png, &job.info, nullptr);
    if (!ok) {
        PlayLog("%s\n", job.failure ? job.failure : "Error reading the PNG file.");
        // Null when decoding failed before the allocation, which free accepts.
        std::free(job.block);
        return nullptr;
    }
    return reinterpret_cast<__KX_DEC_FRAME_S__ *>(job.block);
}

} // namespace kxplay
