/*
 * Counts element nesting and total size of XML one character at a time, with a small state machine
 * in place of recursion. Each character moves m_state between text, tag, quoted value and skipped
 * section, and the members keep the position between calls, so a tag or terminator may be split
 * over two pieces. A truncated document can still be Within: the scan does not check that the XML
 * is complete or well-formed.
 */
#include "XmlBounds.h"

#include <cstring>

namespace kxonvif {

namespace {

const char kCdataOpen[] = "[CDATA[";

} // namespace

CXmlDepthScan::Verdict CXmlDepthScan::feed(const char *data, std::size_t size)
{
    if (m_verdict != Verdict::Within)
        return m_verdict;
    // The size counts before the piece is scanned, so a piece that passes the bound is refused
    // whole, whatever its nesting.
    m_bytes += size;
    if (m_bytes > m_maxBytes)
        return m_verdict = Verdict::TooLarge;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = data[i];
        switch (m_state) {
        case State::Text:
            if (c == '<')
                m_state = State::Open;
            break;
        case State::Open:
            if (c == '/') {
                m_endTag = true;
                m_previous = 0;
                m_state = State::Tag;
            } else if (c == '?') {
                m_end = "?>";
                m_matched = 0;
                m_state = State::Skip;
            } else if (c == '!') {
                m_bangSeen = 0;
                m_state = State::Bang;
            } else {
                // An element counts at the first character of its name: with a bound of 100 the
                // 101st open one is refused before its tag has ended. "<a/>" goes up by one here
                // and down again at its '>'.
                if (++m_depth > m_maxDepth)
                    return m_verdict = Verdict::TooDeep;
                m_endTag = false;
                m_previous = c;
                m_state = c == '>' ? State::Text : State::Tag;
            }
            break;
        case State::Bang: {
            // At most seven characters land here, the length of "[CDATA[", because the first
            // mismatch or the full match leaves this state.
            m_bang[m_bangSeen++] = c;
            const bool comment = m_bang[0] == '-';
            if (comment && m_bangSeen == 2) {
                m_end = c == '-' ? "-->" : ">";
                m_matched = 0;
                m_state = State::Skip;
            } else if (!comment && std::strncmp(m_bang, kCdataOpen, m_bangSeen) == 0) {
                if (m_bangSeen == sizeof kCdataOpen - 1) {
                    m_end = "]]>";
                    m_matched = 0;
                    m_state = State::Skip;
                }
            } else if (!comment) {
                // A declaration (DOCTYPE and the like): up to its '>'.
                m_end = ">";
                m_matched = 0;
                m_state = c == '>' ? State::Text : State::Skip;
            }
            break;
        }
        case State::Tag:
            // A quote opens a value only after '=': parsers that take a quote into a name would otherwise
            // see elements that this scan skipped as a value.
            if ((c == '"' || c == '\'') && m_previous == '=') {
                m_quote = c;
                m_state = State::Quoted;
            } else if (c == '>') {
                // The depth is unsigned: without the check for zero a stray end tag would wrap it
                // to a huge value.
                if ((m_endTag || m_previous == '/') && m_depth > 0)
                    --m_depth;
                m_state = State::Text;
            } else if (c == '<') {
                // Not well-formed; counted as another element so that no parser sees more than the bound.
                m_state = State::Open;
            } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
                m_previous = c;
            }
            break;
        case State::Quoted:
            if (c == m_quote) {
                // Characters of the value never reach m_previous, so in <a b="x/"> the '/' does
                // not pass for that of an empty element.
                m_previous = c;
                m_state = State::Tag;
            }
            break;
        case State::Skip:
            if (c == m_end[m_matched]) {
                if (m_end[++m_matched] == '\0')
                    m_state = State::Text;
            } else if (!(m_matched == 2 && c == m_end[0] && m_end[1] == m_end[0])) {
                // "--->" and "]]]>" still end their section.
                m_matched = c == m_end[0] ? 1 : 0;
            }
            break;
        }
    }
    return m_verdict;
}

bool xmlWithinBounds(const char *data, std::size_t size, unsigned maxDepth, uint64_t maxBytes)
{
    CXmlDepthScan scan(maxDepth, maxBytes);
    return scan.feed(data, size) == CXmlDepthScan::Verdict::Within;
}

} // namespace kxonvif
