// Text for GL views: UTF-8 strings drawn with the X server's core fonts and read back as a coverage
// mask that a view uploads as a texture.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kxplatform {

class GlView;

/** Coverage of one line of text: rows top-down, one byte per pixel, 0 (empty) or 255 (ink). */
struct TextMask
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> coverage;
};

class GlViewText
{
public:
    /** Draws through view's X connection; the view object must outlive this one. */
    explicit GlViewText(GlView &view);
    /** Frees the fonts it loaded. */
    ~GlViewText();
    GlViewText(const GlViewText &) = delete;
    GlViewText &operator=(const GlViewText &) = delete;

    /** Draws utf8 in the font nearest to family at pixelHeight (clamped to 6..256) and reads it back.
     *  Characters the font cannot show come out as '?'; invalid UTF-8 bytes as well.
     *  Returns false when the text is empty or no font or pixmap could be had.
     *  Thread: inside a frame of the view (so it cannot close meanwhile). */
    bool render(const std::string &utf8, int pixelHeight, const std::string &family, TextMask &out);

private:
    void *loadFont(const std::string &family, int pixelHeight); // XFontStruct*, cached

    GlView &m_view;
    void *m_display; // Display*
    std::map<std::pair<std::string, int>, void *> m_fonts;
};

/** Code points of utf8; each byte of an invalid sequence gives U+FFFD. */
std::vector<uint32_t> decodeUtf8(const std::string &utf8);

} // namespace kxplatform
