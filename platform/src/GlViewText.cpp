/*
 * Turns a UTF-8 string into a mask of 0 and 255 bytes using the X server's own fonts. The text is
 * decoded to code points, drawn into a one-bit pixmap on the server, read back as an image and
 * widened to one byte per pixel. Fonts are looked up by family and pixel height and stay cached in
 * m_fonts until the destructor frees them, so repeated drawing with one style costs a single font
 * search.
 */
#include "kxplatform/GlViewText.h"

#include "kxplatform/GlView.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace kxplatform {

namespace {

constexpr uint32_t kReplacement = 0xFFFD;
constexpr int kMaxTextWidth = 8192;

// Only letters, digits and spaces reach a font pattern: the family comes from callers' records.
std::string patternFamily(const std::string &family)
{
    std::string out;
    for (char c : family) {
        // The cast matters: std::isalnum and std::tolower are undefined for negative values, which
        // a plain char above 0x7F may have.
        const unsigned char u = static_cast<unsigned char>(c);
        // Hyphens separate the fields of an X font name, and * and ? are wildcards, so none may
        // pass: "Foo-Sans*" becomes "foosans".
        if (std::isalnum(u) || c == ' ')
            out += static_cast<char>(std::tolower(u));
    }
    return out;
}

} // namespace

// Bad input never stops the decoding; it leaves replacement characters in the result. The lead
// byte gives the length and top bits, and each following byte adds six more: E2 82 AC goes 0x2,
// 0x82, 0x20AC.
std::vector<uint32_t> decodeUtf8(const std::string &utf8)
{
    std::vector<uint32_t> out;
    const size_t n = utf8.size();
    for (size_t i = 0; i < n;) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        int length = 0;
        uint32_t cp = 0;
        if (lead < 0x80) {
            length = 1;
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            cp = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            cp = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            cp = lead & 0x07;
        }
        // The length check comes first so that the loop cannot read past the end. A stray
        // continuation byte, or a lead of 0xF8 and above, still has length 0 and fails here.
        bool ok = length > 0 && i + static_cast<size_t>(length) <= n;
        for (int k = 1; ok && k < length; ++k) {
            const unsigned char c = static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]);
            ok = (c & 0xC0) == 0x80;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not characters.
        static const uint32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
        // The table is indexed by sequence length: C0 80 decodes to 0, below the 0x80 that two
        // bytes must reach, and is refused.
        if (ok && (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        if (!ok) {
            out.push_back(kReplacement);
            // Only one byte is skipped, so a valid character right after a broken sequence
            // survives. A truncated E2 82 at the end gives two replacements.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(length);
    }
    return out;
}

GlViewText::GlViewText(GlView &view) : m_view(view), m_display(view.nativeDisplay()) {}

GlViewText::~GlViewText()
{
    // The views' connection outlives every view, so the fonts can go even after the view closed.
    for (auto &entry : m_fonts)
        if (m_display && entry.second)
            XFreeFont(static_cast<Display *>(m_display), static_cast<XFontStruct *>(entry.second));
}

// Tries patterns from the most specific to the most general and returns the first font that opens.
// The cache keeps ownership, so callers must not free the result.
void *GlViewText::loadFont(const std::string &family, int pixelHeight)
{
    const auto key = std::make_pair(family, pixelHeight);
    auto found = m_fonts.find(key);
    if (found != m_fonts.end())
        return found->second;
    Display *display = static_cast<Display *>(m_view.nativeDisplay());
    std::vector<std::string> patterns;
    char buffer[160];
    const std::string name = patternFamily(family);
    if (!name.empty()) {
        // The Unicode variant is tried before Latin-1 because it can show more characters.
        for (const char *charset : {"iso10646-1", "iso8859-1"}) {
            std::snprintf(buffer, sizeof buffer, "-*-%s-medium-r-normal--%d-*-*-*-*-*-%s", name.c_str(),
                          pixelHeight, charset);
            patterns.emplace_back(buffer);
        }
    }
    for (const char *form :
         {"-misc-fixed-medium-r-*--%d-*-*-*-*-*-iso10646-1", "-*-*-medium-r-*--%d-*-*-*-*-*-iso10646-1",
          "-*-*-medium-r-*--%d-*-*-*-*-*-iso8859-1"}) {
        std::snprintf(buffer, sizeof buffer, form, pixelHeight);
        patterns.emplace_back(buffer);
    }
    patterns.emplace_back("fixed"); // every X server has it
    XFontStruct *font = nullptr;
    for (const std::string &pattern : patterns) {
        // XListFonts first: opening a name that matches nothing would raise an X error.
        int count = 0;
        char **names = XListFonts(display, pattern.c_str(), 1, &count);
        if (names)
            XFreeFontNames(names);
        if (count > 0 && (font = XLoadQueryFont(display, pattern.c_str())) != nullptr)
            break;
    }
    // A failed search is stored as null too, so it is not repeated for the same key.
    m_fonts[key] = font;
    return font;
}

// Leaves out untouched whenever it returns false, since the mask is written only after the image
// has been read back.
bool GlViewText::render(const std::string &utf8, int pixelHeight, const std::string &family, TextMask &out)
{
    Display *display = static_cast<Display *>(m_view.nativeDisplay());
    if (!display || utf8.empty())
        return false;
    // Clamping before the lookup also bounds the cache: at most 251 heights per family.
    pixelHeight = std::clamp(pixelHeight, 6, 256);
    auto *font = static_cast<XFontStruct *>(loadFont(family, pixelHeight));
    if (!font)
        return false;

    // A nonzero first-byte range marks a font indexed by two bytes, which needs the 16-bit X
    // calls.
    const bool wide = font->min_byte1 != 0 || font->max_byte1 != 0;
    const uint32_t limit = wide ? 0xFFFF : 0xFF; // iso10646 fonts cover the basic plane, others Latin-1
    std::vector<XChar2b> chars;
    for (uint32_t cp : decodeUtf8(utf8)) {
        // U+20AC becomes '?' in a one-byte font, but splits into 0x20 and 0xAC in a two-byte one.
        if (cp > limit)
            cp = '?';
        chars.push_back(XChar2b{static_cast<unsigned char>(cp >> 8), static_cast<unsigned char>(cp & 0xFF)});
    }
    std::string narrow;
    for (const XChar2b &c : chars)
        narrow += static_cast<char>(c.byte2);
    const int count = static_cast<int>(chars.size());
    const int textWidth =
        wide ? XTextWidth16(font, chars.data(), count) : XTextWidth(font, narrow.data(), count);
    // Longer text is cut off at the right edge of the pixmap.
    const int width = std::min(textWidth, kMaxTextWidth);
    const int height = font->ascent + font->descent;
    if (width <= 0 || height <= 0)
        return false;

    const Pixmap pixmap = XCreatePixmap(display, m_view.window(), static_cast<unsigned>(width),
                                        static_cast<unsigned>(height), 1);
    GC gc = XCreateGC(display, pixmap, 0, nullptr);
    // A new pixmap has undefined contents, so it is cleared before the text is drawn with 1 bits.
    XSetForeground(display, gc, 0);
    XFillRectangle(display, pixmap, gc, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSetForeground(display, gc, 1);
    XSetFont(display, gc, font->fid);
    // X places text by its baseline, so drawing at y = ascent puts the top of the font box on row
    // 0.
    if (wide)
        XDrawString16(display, pixmap, gc, 0, font->ascent, chars.data(), count);
    else
        XDrawString(display, pixmap, gc, 0, font->ascent, narrow.data(), count);
    XImage *image = XGetImage(display, pixmap, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), 1, XYPixmap);
    XFreeGC(display, gc);
    XFreePixmap(display, pixmap);
    if (!image)
        return false;
    out.width = width;
    out.height = height;
    out.coverage.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (XGetPixel(image, x, y))
                out.coverage[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                    255;
    XDestroyImage(image);
    return true;
}

} // namespace kxplatform
