/*
 * Checks in one forward pass, without building a tree, that a text is a single JSON object or
 * array, and reports where it lies. kxJsonContainer makes a Scanner, whose container method skips
 * the outer white space and lets value walk the contents. The methods share the index m_i: each
 * moves it past what it reads and does not restore it on failure, because the whole check then
 * fails. A Scanner therefore serves one call.
 */
#include "KXJsonText.h"

#include <cstdint>
#include <vector>

namespace {

constexpr size_t kMaxDepth = 512;

class Scanner
{
public:
    Scanner(const char *text, size_t length) : m_p(reinterpret_cast<const uint8_t *>(text)), m_n(length) {}

    // The fields of where are partly written even when the result is false, so they count only
    // after true. The text must end after the closing bracket and white space, so {} followed by a
    // second {} fails.
    bool container(KXJsonText &where)
    {
        space();
        where.begin = m_i;
        if (m_i >= m_n || (m_p[m_i] != '{' && m_p[m_i] != '['))
            return false;
        if (!value())
            return false;
        where.end = m_i;
        space();
        where.ascii = m_ascii;
        return m_i == m_n;
    }

private:
    bool at(uint8_t c) const { return m_i < m_n && m_p[m_i] == c; }
    void space()
    {
        while (m_i < m_n && (m_p[m_i] == ' ' || m_p[m_i] == '\t' || m_p[m_i] == '\n' || m_p[m_i] == '\r'))
            ++m_i;
    }
    bool word(const char *w)
    {
        for (; *w; ++w, ++m_i)
            if (!at(uint8_t(*w)))
                return false;
        return true;
    }
    bool digits()
    {
        const size_t from = m_i;
        while (m_i < m_n && m_p[m_i] >= '0' && m_p[m_i] <= '9')
            ++m_i;
        return m_i > from;
    }
    // A leading 0 ends the integer part: in [012] the number stops after 0, and value then fails
    // because 1 is neither a comma nor a closing bracket. A point or an exponent needs digits
    // after it.
    bool number()
    {
        if (at('-'))
            ++m_i;
        if (at('0'))
            ++m_i;
        else if (!digits())
            return false;
        if (at('.')) {
            ++m_i;
            if (!digits())
                return false;
        }
        if (at('e') || at('E')) {
            ++m_i;
            if (at('+') || at('-'))
                ++m_i;
            if (!digits())
                return false;
        }
        return true;
    }
    bool hex4()
    {
        for (int k = 0; k < 4; ++k, ++m_i) {
            if (m_i >= m_n)
                return false;
            const uint8_t c = m_p[m_i];
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
                return false;
        }
        return true;
    }
    // Bytes above 0x7F are left to the UTF-8 decoder, which replaces a broken sequence; the JSON stays whole.
    bool string()
    {
        ++m_i; // the opening quote
        while (m_i < m_n) {
            const uint8_t c = m_p[m_i];
            if (c == '"') {
                ++m_i;
                return true;
            }
            if (c < 0x20)
                return false;
            // Outside strings such a byte fails the check, so watching strings is enough to cover
            // the whole value.
            if (c >= 0x80)
                m_ascii = false;
            if (c != '\\') {
                ++m_i;
                continue;
            }
            ++m_i;
            if (m_i >= m_n)
                return false;
            const uint8_t e = m_p[m_i++];
            if (e == 'u') {
                if (!hex4())
                    return false;
            } else if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' && e != 'r' &&
                       e != 't') {
                return false;
            }
        }
        return false;
    }
    // Containers by an explicit stack, so that hostile nesting costs no call depth.
    bool value()
    {
        std::vector<uint8_t> open; // '{' or '[' of each container not yet closed
        // True where an object must go on with a key. The key and its colon are read in one pass
        // of the loop, the value in the next.
        bool expectKey = false;
        for (;;) {
            space();
            if (m_i >= m_n)
                return false;
            const uint8_t c = m_p[m_i];
            if (expectKey) {
                if (c != '"' || !string())
                    return false;
                space();
                if (!at(':'))
                    return false;
                ++m_i;
                expectKey = false;
                continue;
            }
            if (c == '{' || c == '[') {
                // Tested before the push, so 512 open containers pass and the 513th fails.
                if (open.size() >= kMaxDepth)
                    return false;
                open.push_back(c);
                ++m_i;
                space();
                if (at(c == '{' ? '}' : ']')) {
                    // An empty container is complete at once, so it falls through to the code that
                    // follows a value.
                    ++m_i;
                    open.pop_back();
                } else {
                    expectKey = c == '{';
                    continue;
                }
            } else if (c == '"') {
                if (!string())
                    return false;
            } else if (c == 't') {
                if (!word("true"))
                    return false;
            } else if (c == 'f') {
                if (!word("false"))
                    return false;
            } else if (c == 'n') {
                if (!word("null"))
                    return false;
            } else if (!number()) {
                return false;
            }
            // After a value: a comma goes on in its container, a bracket closes it.
            for (;;) {
                if (open.empty())
                    return true;
                space();
                const uint8_t close = open.back() == '{' ? '}' : ']';
                if (at(',')) {
                    ++m_i;
                    // After a comma another item is mandatory: in {"a":1,} the brace is not the
                    // quote of a key, and in [1,] the bracket ends up in number, which fails.
                    expectKey = open.back() == '{';
                    break;
                }
                if (!at(close))
                    return false;
                ++m_i;
                // The loop goes on because the closed container is itself a value of the one
                // around it: both brackets that end [[1]] are read here.
                open.pop_back();
            }
        }
    }

    const uint8_t *m_p;
    size_t m_n;
    size_t m_i = 0;
    bool m_ascii = true;
};

} // namespace

bool kxJsonContainer(const char *text, size_t length, KXJsonText &where)
{
    where = KXJsonText{};
    if (!text)
        return false;
    return Scanner(text, length).container(where);
}
