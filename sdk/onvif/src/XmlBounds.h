// How deep and how large XML from a peer may be before anything parses it. The parsers behind (gSOAP's,
// the notification converter's) descend once per element, so an unbounded nesting would end in a stack
// overflow; a scan that only counts needs no stack at all.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kxonvif {

/** Deepest element nesting accepted from a peer; ONVIF messages stay well under 30 levels. */
constexpr unsigned kMaxXmlDepth = 100;
/** Largest XML document accepted from a peer (after any inflation). */
constexpr uint64_t kMaxXmlBytes = 4ull * 1024 * 1024;

/** Counts element nesting over XML that arrives in pieces. Comments, processing instructions, CDATA
 *  sections and quoted attribute values are skipped; a piece may end anywhere. */
class CXmlDepthScan
{
public:
    enum class Verdict
    {
        Within,
        TooDeep,
        TooLarge,
    };

    explicit CXmlDepthScan(unsigned maxDepth = kMaxXmlDepth, uint64_t maxBytes = kMaxXmlBytes)
        : m_maxDepth(maxDepth), m_maxBytes(maxBytes)
    {}
    /** Scans the next piece; once a bound was passed, every later call gives the same verdict. */
    Verdict feed(const char *data, std::size_t size);
    Verdict verdict() const { return m_verdict; }
    void reset() { *this = CXmlDepthScan(m_maxDepth, m_maxBytes); }

private:
    enum class State
    {
        Text,
        Open,   // just after '<'
        Bang,   // after "<!"
        Tag,    // inside a start or end tag
        Quoted, // inside an attribute value
        Skip,   // inside a comment, PI, CDATA or declaration, until m_end
    };
    unsigned m_maxDepth;
    uint64_t m_maxBytes;
    uint64_t m_bytes = 0;
    unsigned m_depth = 0;
    State m_state = State::Text;
    bool m_endTag = false;
    char m_previous = 0; // last character inside the tag: '/' marks an empty element
    char m_quote = 0;
    const char *m_end = nullptr; // terminator of the skipped section
    std::size_t m_matched = 0;   // characters of m_end matched so far
    std::size_t m_bangSeen = 0;  // characters after "<!" read to tell a comment from CDATA
    char m_bang[8] = {};
    Verdict m_verdict = Verdict::Within;
};

/** One whole document: true when it stays within both bounds. */
bool xmlWithinBounds(const char *data, std::size_t size, unsigned maxDepth = kMaxXmlDepth,
                     uint64_t maxBytes = kMaxXmlBytes);

} // namespace kxonvif
