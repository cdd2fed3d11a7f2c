// kx_png: decodes the PNG overlay pictures that callers upload from memory.
#pragma once
#include "kxplay.h"

#include <cstddef>

struct png_struct_def;

namespace kxplay {

class kx_png
{
public:
    /** Marks the loader ready; the path is not used. Returns 0. */
    static int load_dll(const char *path);
    /** Returns 0. */
    static int unload_dll();

    /** Decodes a PNG held in memory into 8-bit RGBA rows (every PNG kind is converted to RGBA, so views
     *  can always upload four channels).
     *  Returns one block: `headroom` bytes holding a __KX_DEC_FRAME_S__ (Y = the first row, YStride =
     *  width * 4, HasAlpha 1, other planes null), then the rows, then an array of row pointers; or null
     *  when the data is shorter than 8 bytes, is not a PNG, is truncated or damaged, is larger than
     *  16384 pixels on a side, or load_dll was not called.
     *  Ownership: borrows `data` until return; the caller frees the block with std::free.
     *  `headroom` must be at least sizeof(__KX_DEC_FRAME_S__). */
    static __KX_DEC_FRAME_S__ *read_from_memory(const char *data, int length, int headroom);

    /** libpng read callback: copies from the caller's buffer and fails at its end. */
    static void png_read_data(png_struct_def *png, unsigned char *out, size_t length);
};

} // namespace kxplay
