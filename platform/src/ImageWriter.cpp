/*
 * Turns an RGB picture into a complete BMP, PNG or JPEG file image in memory, and puts such bytes
 * on disk under their final name in one step. Each encoder empties the output vector, checks the
 * picture and returns false on failure. The PNG and JPEG paths hand a job struct to a helper that
 * calls setjmp, because both libraries report a fatal error through a callback that jumps back
 * there. Writing to disk starts only after encoding has succeeded, so a failed encode leaves an
 * existing file untouched. The temporary-name counter is the only state shared between calls.
 */
#include "kxplatform/ImageWriter.h"

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include <jpeglib.h>
#include <png.h>

namespace kxplatform {
namespace {

// Larger than any video picture; keeps every size product of the encoders inside 32 bits.
constexpr int kMaxSide = 16384;

bool validImage(const RgbImage &image)
{
    // The order matters: the side limits are tested before width * 3 is computed, so that product
    // is at most 49152 and cannot overflow an int. A stride above width * 3 is accepted as row
    // padding.
    return image.pixels && image.width > 0 && image.height > 0 && image.width <= kMaxSide &&
           image.height <= kMaxSide && image.strideBytes >= image.width * 3;
}

// ---- PNG ----------------------------------------------------------------------------------------

// Everything that changes between setjmp and longjmp lives here, outside the function that calls setjmp.
struct PngJob
{
    const RgbImage *image = nullptr;
    std::vector<uint8_t> *out = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
};

void pngWrite(png_structp png, png_bytep data, size_t length)
{
    auto *out = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
    bool grown = true;
    try {
        out->insert(out->end(), data, data + length);
    } catch (const std::bad_alloc &) {
        // Only noted here and raised after the handler: png_error leaves by longjmp, which must
        // not jump out of an active catch block.
        grown = false;
    }
    if (!grown)
        png_error(png, "out of memory");
}

// The vector needs no flushing, but a null callback would make libpng use its default one, which
// treats the io pointer as a FILE.
void pngFlush(png_structp) {}

void pngError(png_structp png, png_const_charp)
{
    // libpng requires its error callback not to return. The jump makes setjmp in pngCompress yield
    // 1, so that function returns false.
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

bool pngCompress(PngJob *job)
{
    // Armed before the first libpng call that can fail. The structs are not released here but by
    // EncodePng, on both outcomes.
    if (setjmp(png_jmpbuf(job->png)))
        return false;
    png_set_write_fn(job->png, job->out, pngWrite, pngFlush);
    png_set_IHDR(job->png, job->info, static_cast<png_uint_32>(job->image->width),
                 static_cast<png_uint_32>(job->image->height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Video pictures: one filter for every row and the fastest deflate give files about as small as
    // the default adaptive filtering at level 6, in a quarter of its time or less.
    png_set_filter(job->png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_level(job->png, 1);
    png_write_info(job->png, job->info);
    for (int y = 0; y < job->image->height; ++y) {
        const uint8_t *row = job->image->pixels + static_cast<size_t>(y) * job->image->strideBytes;
        png_write_row(job->png, const_cast<png_bytep>(row));
    }
    png_write_end(job->png, job->info);
    return true;
}

// ---- JPEG ---------------------------------------------------------------------------------------

struct JpegError
{
    // Must stay the first member: jpegErrorExit casts the jpeg_error_mgr pointer back to JpegError
    // to reach the jump buffer.
    jpeg_error_mgr manager;
    jmp_buf jump;
};

struct JpegJob
{
    const RgbImage *image = nullptr;
    int quality = kJpegQuality;
    jpeg_compress_struct cinfo;
    JpegError error;
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
};

void jpegErrorExit(j_common_ptr cinfo)
{
    longjmp(reinterpret_cast<JpegError *>(cinfo->err)->jump, 1);
}

void jpegOutputMessage(j_common_ptr) {}

bool jpegCompress(JpegJob *job)
{
    // The error manager and the jump target must be in place before jpeg_create_compress, which
    // can itself report an error.
    job->cinfo.err = jpeg_std_error(&job->error.manager);
    job->error.manager.error_exit = jpegErrorExit;
    job->error.manager.output_message = jpegOutputMessage;
    if (setjmp(job->error.jump)) {
        jpeg_destroy_compress(&job->cinfo);
        return false;
    }
    jpeg_create_compress(&job->cinfo);
    jpeg_mem_dest(&job->cinfo, &job->buffer, &job->size);
    job->cinfo.image_width = static_cast<JDIMENSION>(job->image->width);
    job->cinfo.image_height = static_cast<JDIMENSION>(job->image->height);
    job->cinfo.input_components = 3;
    job->cinfo.in_color_space = JCS_RGB;
    // Derives its settings from in_color_space, so that is set first; it also resets quality and
    // sampling, so both are chosen afterwards.
    jpeg_set_defaults(&job->cinfo);
    jpeg_set_quality(&job->cinfo, job->quality, TRUE);
    // Full-resolution chroma: the pictures come from 4:2:0 video already, and halving the chroma a second
    // time smears coloured edges visibly.
    for (int i = 0; i < job->cinfo.num_components; ++i) {
        job->cinfo.comp_info[i].h_samp_factor = 1;
        job->cinfo.comp_info[i].v_samp_factor = 1;
    }
    jpeg_start_compress(&job->cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline, which therefore serves as both the loop counter
    // and the source row index.
    while (job->cinfo.next_scanline < job->cinfo.image_height) {
        const uint8_t *row = job->image->pixels + static_cast<size_t>(job->cinfo.next_scanline) *
                                                      static_cast<size_t>(job->image->strideBytes);
        JSAMPROW rows[1] = {const_cast<JSAMPROW>(row)};
        jpeg_write_scanlines(&job->cinfo, rows, 1);
    }
    jpeg_finish_compress(&job->cinfo);
    jpeg_destroy_compress(&job->cinfo);
    return true;
}

void putLe16(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void putLe32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Together with the process id it gives concurrent writers of one path different temporary names,
// across threads as well as processes.
std::atomic<unsigned> g_tempCounter{0};

// write may take only part of the data, so the loop goes on from the first unwritten byte; an
// interrupted call is simply repeated.
bool writeAll(int fd, const uint8_t *data, size_t length)
{
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool EncodePng(const RgbImage &image, std::vector<uint8_t> &out)
{
    out.clear();
    if (!validImage(image))
        return false;
    PngJob job;
    job.image = &image;
    job.out = &out;
    job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!job.png)
        return false;
    job.info = png_create_info_struct(job.png);
    // Without an info struct the compression is skipped, and the destroy call below still frees
    // the write struct.
    bool ok = job.info && pngCompress(&job);
    png_destroy_write_struct(&job.png, &job.info);
    // Drops the partial stream that pngWrite had appended before the error.
    if (!ok)
        out.clear();
    return ok;
}

bool EncodeJpeg(const RgbImage &image, int quality, std::vector<uint8_t> &out)
{
    out.clear();
    if (!validImage(image) || quality < 1 || quality > 100)
        return false;
    JpegJob job;
    job.image = &image;
    job.quality = quality;
    bool ok = jpegCompress(&job);
    if (ok && job.buffer && job.size > 0) {
        try {
            out.assign(job.buffer, job.buffer + job.size);
        } catch (const std::bad_alloc &) {
            ok = false;
        }
    } else {
        ok = false;
    }
    std::free(job.buffer);
    return ok;
}

bool EncodeBmp(const RgbImage &image, std::vector<uint8_t> &out)
{
    out.clear();
    if (!validImage(image))
        return false;
    // BMP rows are padded to a multiple of four bytes: width 5 gives 15 bytes, and (15 + 3) & ~3 =
    // 16.
    const size_t stride = (static_cast<size_t>(image.width) * 3 + 3) & ~static_cast<size_t>(3);
    const size_t pixelBytes = stride * static_cast<size_t>(image.height);
    constexpr size_t kHeaderBytes = 54;
    try {
        // The zero fill also supplies the row padding and the header fields not set below, such as
        // compression 0 for plain pixels.
        out.assign(kHeaderBytes + pixelBytes, 0);
    } catch (const std::bad_alloc &) {
        return false;
    }
    uint8_t *h = out.data();
    h[0] = 'B';
    h[1] = 'M';
    putLe32(h + 2, static_cast<uint32_t>(kHeaderBytes + pixelBytes));
    putLe32(h + 10, kHeaderBytes);
    putLe32(h + 14, 40);
    putLe32(h + 18, static_cast<uint32_t>(image.width));
    putLe32(h + 22, static_cast<uint32_t>(image.height)); // positive: bottom-up, read by every viewer
    putLe16(h + 26, 1);
    putLe16(h + 28, 24);
    putLe32(h + 34, static_cast<uint32_t>(pixelBytes));
    putLe32(h + 38, 2835); // 72 dpi
    putLe32(h + 42, 2835);
    for (int y = 0; y < image.height; ++y) {
        const uint8_t *src = image.pixels + static_cast<size_t>(y) * static_cast<size_t>(image.strideBytes);
        // Rows are stored last first: with height 3, source row 0 lands in file row 2. The inner
        // loop swaps red and blue, as BMP stores blue first.
        uint8_t *dst = h + kHeaderBytes + static_cast<size_t>(image.height - 1 - y) * stride;
        for (int x = 0; x < image.width; ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    return true;
}

// The temporary file lies beside the target, hence normally on the same filesystem, where rename
// replaces the target atomically: a reader opening path finds the old content or the new, not a
// half-written file.
bool WriteFileReplacing(const std::string &path, const std::vector<uint8_t> &bytes, int mode)
{
    if (path.empty())
        return false;
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".tmp-%ld-%u", static_cast<long>(::getpid()),
                  g_tempCounter.fetch_add(1));
    const std::string temp = path + suffix;
    // O_EXCL refuses a name that already exists instead of overwriting it. The umask narrows 0666,
    // and a negative mode keeps that result.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    // fchmod ignores the umask, so a given mode applies exactly, and it is in place before the
    // file appears under its final name.
    bool ok = mode < 0 || ::fchmod(fd, static_cast<mode_t>(mode)) == 0;
    ok = ok && writeAll(fd, bytes.data(), bytes.size());
    // close stands first so the descriptor is released even after a failed write; its own error
    // also prevents the rename.
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

bool WriteImageFile(const std::string &path, const RgbImage &image, ImageFileFormat format, int mode)
{
    std::vector<uint8_t> bytes;
    // Stays false for a format value that matches no case, so nothing is written then.
    bool encoded = false;
    switch (format) {
    case ImageFileFormat::Bmp:
        encoded = EncodeBmp(image, bytes);
        break;
    case ImageFileFormat::Png:
        encoded = EncodePng(image, bytes);
        break;
    case ImageFileFormat::Jpeg:
        encoded = EncodeJpeg(image, kJpegQuality, bytes);
        break;
    }
    return encoded && WriteFileReplacing(path, bytes, mode);
}

} // namespace kxplatform
