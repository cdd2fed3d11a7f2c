/*
 * Converts XML text to JSON in one forward pass. Parser walks the input with a single position and
 * keeps a Frame for each open element; when an element closes, finished turns its frame into a
 * value and addChild merges that into the parent, or it becomes a member of the document. An
 * element with neither attributes nor children becomes null, one with plain text alone a string,
 * anything else an object with "@" members for attributes and "#text" for text. Names repeated
 * within a parent become an array. All values share the document's allocator, so they move between
 * levels without deep copies.
 */
#include "event/xml2json.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kxonvif {
namespace {

using Allocator = rapidjson::Document::AllocatorType;
using Value = rapidjson::Value;

// One open element. Its children are merged into `children` as they close, so the stack is all the state
// the parse keeps: nothing recurses, and the depth bound is the stack's size.
struct Frame
{
    // Kept with its prefix for the comparison in endTag; the prefix is removed only when the
    // element closes.
    std::string name; // qualified, as the end tag must repeat it
    std::vector<std::pair<std::string, std::string>> attributes;
    Value children{rapidjson::kObjectType};
    // Counts occurrences, not members: two children of the same name make 2 here but a single
    // array member in children.
    size_t childCount = 0;
    bool firstIsPlainText = false; // CDATA does not count: it is kept as "#text" even alone
    // Meaningful only while firstIsPlainText is set; finished uses it when that text proves to be
    // the only child.
    std::string firstText;
    // Member positions by name: a wide element with many names would otherwise cost a linear search each.
    std::unordered_map<std::string, rapidjson::SizeType> positions;
};

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// XML's name characters, narrowed to what ONVIF uses; any byte of a multi-byte UTF-8 sequence passes.
bool isNameChar(char c)
{
    // Where char is signed, bytes from 0x80 up are negative and would fail the last comparison
    // without this cast.
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
           u == ':' || u == '-' || u == '.' || u >= 0x80;
}

bool isNameStart(char c)
{
    return isNameChar(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.';
}

// Expects a code point up to 0x10FFFF, which decodeEntity ensures. For example 0x20AC takes the
// three-byte branch: 0xE0 | 2, 0x80 | 0x02 and 0x80 | 0x2C give E2 82 AC.
void appendUtf8(std::string &out, unsigned long code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// The character an entity at text[at] ('&') stands for, appended to out; the entity's length, or 0 when
// it is none of the predefined or numeric ones (the '&' then stays as written).
size_t decodeEntity(const std::string &text, size_t at, size_t end, std::string &out)
{
    const size_t semicolon = text.find(';', at);
    // The distance limit leaves at most nine characters between the ampersand and the semicolon,
    // enough for #x10FFFF. It also keeps numbers to eight digits, so std::stoul below cannot
    // overflow.
    if (semicolon == std::string::npos || semicolon >= end || semicolon - at > 10)
        return 0;
    const std::string name = text.substr(at + 1, semicolon - at - 1);
    static const std::pair<const char *, char> kNamed[] = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto &named : kNamed)
        if (name == named.first) {
            out += named.second;
            return semicolon - at + 1;
        }
    if (name.size() < 2 || name[0] != '#')
        return 0;
    // Only a lower-case x marks hexadecimal; with a capital X the digit check fails and the text
    // stays as written.
    const bool hex = name[1] == 'x';
    const std::string digits = name.substr(hex ? 2 : 1);
    // std::stoul throws on text without digits and skips signs and blanks, so everything but plain
    // digits is turned away first.
    if (digits.empty() ||
        digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos)
        return 0;
    const unsigned long code = std::stoul(digits, nullptr, hex ? 16 : 10);
    // Zero, surrogates and values beyond Unicode's range have no valid UTF-8 form.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    appendUtf8(out, code);
    return semicolon - at + 1;
}

// Each entity is decoded once and its result is not scanned again, so an escaped ampersand
// followed by "lt;" yields the four characters of that entity, not a less-than sign. An ampersand
// that starts no known entity is copied as it is.
std::string decoded(const std::string &text, size_t begin, size_t end)
{
    std::string out;
    out.reserve(end - begin);
    for (size_t at = begin; at < end;) {
        if (text[at] == '&') {
            if (const size_t length = decodeEntity(text, at, end, out)) {
                at += length;
                continue;
            }
        }
        out += text[at++];
    }
    return out;
}

// The plain parser keeps "tt:Message" whole; the name without its prefix is what readers look up.
std::string localName(const std::string &name)
{
    const size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

// Passing the allocator makes rapidjson copy the characters; the strings given here belong to
// frames and temporaries that are gone before the document is written.
Value stringValue(const std::string &text, Allocator &allocator)
{
    return Value(text.data(), rapidjson::SizeType(text.size()), allocator);
}

void addChild(Frame &parent, const std::string &name, Value &&child, bool plainText, const std::string &text,
              Allocator &allocator)
{
    if (parent.childCount++ == 0) {
        parent.firstIsPlainText = plainText;
        if (plainText)
            parent.firstText = text;
    }
    Value &members = parent.children;
    const auto position = parent.positions.find(name);
    if (position == parent.positions.end()) {
        // An index is stored rather than a pointer because AddMember may move the member array as
        // it grows. Members are never removed, so an index stays right.
        parent.positions.emplace(name, members.MemberCount());
        members.AddMember(stringValue(name, allocator), child, allocator);
        return;
    }
    const auto existing = members.MemberBegin() + position->second;
    // An array here can only come from an earlier repetition, since finished returns null, a
    // string or an object. A third child is therefore appended, while the second wraps the first:
    // "x" becomes ["x", "y"].
    if (existing->value.IsArray()) {
        existing->value.PushBack(child, allocator);
    } else {
        Value array(rapidjson::kArrayType);
        // PushBack moves the value out and leaves null behind; the assignment below puts the array
        // in its place.
        array.PushBack(existing->value, allocator);
        array.PushBack(child, allocator);
        existing->value = array;
    }
}

// Text uses the same merging as elements, so text, a child element and more text give "#text" with
// two entries. The "#" cannot occur in an element name, so the two never collide.
void addText(Frame &parent, const std::string &text, bool plain, Allocator &allocator)
{
    addChild(parent, "#text", stringValue(text, allocator), plain, text, allocator);
}

// The element's value by the mapping rules, once all its children are in.
Value finished(Frame &frame, Allocator &allocator)
{
    // A lone CDATA section fails this test, so it gives an object with "#text" where plain text
    // gives a string.
    const bool onlyText = frame.childCount == 1 && frame.firstIsPlainText;
    if (frame.attributes.empty()) {
        if (frame.childCount == 0)
            return Value(rapidjson::kNullType);
        if (onlyText)
            return stringValue(frame.firstText, allocator);
        return std::move(frame.children);
    }
    // An element with attribute x="1" and text hi becomes {"#text":"hi","@x":"1"}. Attribute names
    // keep their prefix, unlike element names.
    Value value(rapidjson::kObjectType);
    if (onlyText)
        value.AddMember("#text", stringValue(frame.firstText, allocator), allocator);
    for (const auto &attribute : frame.attributes)
        value.AddMember(stringValue("@" + attribute.first, allocator),
                        stringValue(attribute.second, allocator), allocator);
    // For an element with only text, children holds that same "#text" member, and copying it over
    // would write it twice.
    if (!onlyText)
        for (auto &member : frame.children.GetObject())
            value.AddMember(member.name, member.value, allocator);
    return value;
}

class Parser
{
public:
    Parser(const std::string &text, unsigned maxDepth, Allocator &allocator)
        : m_text(text), m_maxDepth(maxDepth), m_allocator(allocator)
    {}

    // Top-level elements into document, in order; false on anything malformed or nested too deep.
    bool parse(Value &document)
    {
        m_document = &document;
        bool sawElement = false;
        while (true) {
            // Outside any element only white space, comments and processing instructions may
            // appear; other text fails the parse, as does input with no element at all.
            if (m_stack.empty()) {
                skipSpace();
                if (m_at == m_text.size())
                    return sawElement;
                if (m_text[m_at] != '<')
                    return false;
            } else {
                const size_t start = m_at;
                m_at = m_text.find('<', m_at);
                if (m_at == std::string::npos)
                    return false; // an element left open
                // Runs of white space between tags are dropped, so indentation leaves no "#text".
                // Other text keeps its surrounding blanks. The test sees the undecoded text, so a
                // blank written as a numeric entity counts as content.
                if (!onlySpace(start, m_at))
                    addText(m_stack.back(), decoded(m_text, start, m_at), true, m_allocator);
            }
            // The order of these tests matters: comments and CDATA also begin with the "<!" that
            // is refused further down.
            if (startsWith("<!--")) {
                if (!skipPast("-->", 4))
                    return false;
            } else if (startsWith("<?")) {
                if (!skipPast("?>", 2))
                    return false;
            } else if (startsWith("<![CDATA[")) {
                if (m_stack.empty())
                    return false;
                const size_t begin = m_at + 9;
                const size_t end = m_text.find("]]>", begin);
                if (end == std::string::npos)
                    return false;
                // Taken without decoding entities and without the white-space test, so blank or
                // empty sections are kept too.
                addText(m_stack.back(), m_text.substr(begin, end - begin), false, m_allocator);
                m_at = end + 3;
            } else if (startsWith("<!")) {
                return false; // a document type: never in a SOAP message
            } else if (startsWith("</")) {
                if (!endTag())
                    return false;
            } else {
                if (!startTag())
                    return false;
                sawElement = true;
            }
        }
    }

private:
    bool startsWith(const char *prefix) const
    {
        return m_text.compare(m_at, std::strlen(prefix), prefix) == 0;
    }

    // The search starts from characters past the opening mark, so the dashes that open a comment
    // cannot also serve as its end.
    bool skipPast(const char *end, size_t from)
    {
        const size_t found = m_text.find(end, m_at + from);
        if (found == std::string::npos)
            return false;
        m_at = found + std::strlen(end);
        return true;
    }

    void skipSpace()
    {
        while (m_at < m_text.size() && isSpace(m_text[m_at]))
            ++m_at;
    }

    bool onlySpace(size_t begin, size_t end) const
    {
        for (size_t i = begin; i < end; ++i)
            if (!isSpace(m_text[i]))
                return false;
        return true;
    }

    bool name(std::string &out)
    {
        const size_t begin = m_at;
        if (m_at >= m_text.size() || !isNameStart(m_text[m_at]))
            return false;
        while (m_at < m_text.size() && isNameChar(m_text[m_at]))
            ++m_at;
        out.assign(m_text, begin, m_at - begin);
        return true;
    }

    bool startTag()
    {
        ++m_at; // '<'
        Frame frame;
        if (!name(frame.name))
            return false;
        while (true) {
            const size_t before = m_at;
            skipSpace();
            if (m_at >= m_text.size())
                return false;
            const char c = m_text[m_at];
            if (c == '>' || c == '/') {
                // A slash must be followed directly by the closing bracket. An empty element is
                // still pushed and then closed at once, so it meets the same depth limit and the
                // same conversion as any other.
                const bool empty = c == '/';
                m_at += empty ? 1 : 0;
                if (m_at >= m_text.size() || m_text[m_at] != '>')
                    return false;
                ++m_at;
                // The bound holds before the element exists: a deeper one is never stacked.
                if (m_stack.size() >= m_maxDepth)
                    return false;
                m_stack.push_back(std::move(frame));
                return empty ? close() : true;
            }
            if (m_at == before)
                return false; // attributes are set apart by white space
            std::pair<std::string, std::string> attribute;
            if (!name(attribute.first))
                return false;
            skipSpace();
            if (m_at >= m_text.size() || m_text[m_at] != '=')
                return false;
            ++m_at;
            skipSpace();
            if (m_at >= m_text.size() || (m_text[m_at] != '"' && m_text[m_at] != '\''))
                return false;
            // Searches for the quote character that opened the value, so the other kind may appear
            // inside it.
            const size_t end = m_text.find(m_text[m_at], m_at + 1);
            if (end == std::string::npos)
                return false;
            attribute.second = decoded(m_text, m_at + 1, end);
            m_at = end + 1;
            frame.attributes.push_back(std::move(attribute));
        }
    }

    bool endTag()
    {
        m_at += 2; // "</"
        std::string closing;
        // Compared with the innermost open element only, so overlapping elements and stray end
        // tags fail the parse.
        if (m_stack.empty() || !name(closing) || closing != m_stack.back().name)
            return false;
        skipSpace();
        if (m_at >= m_text.size() || m_text[m_at] != '>')
            return false;
        ++m_at;
        return close();
    }

    // Ends the innermost element and hands its value to its parent (or to the document).
    bool close()
    {
        // The frame is moved out and popped before its value is placed, so that back() below is
        // the parent.
        Frame frame = std::move(m_stack.back());
        m_stack.pop_back();
        Value value = finished(frame, m_allocator);
        const std::string local = localName(frame.name);
        if (m_stack.empty())
            m_document->AddMember(stringValue(local, m_allocator), value, m_allocator);
        else
            addChild(m_stack.back(), local, std::move(value), false, std::string(), m_allocator);
        return true;
    }

    // Held by reference, so the text must outlive the parser.
    const std::string &m_text;
    const unsigned m_maxDepth;
    Allocator &m_allocator;
    Value *m_document = nullptr;
    size_t m_at = 0;
    std::vector<Frame> m_stack;
};

} // namespace

bool xml2json(const std::string &input, std::string &json, unsigned maxDepth)
{
    rapidjson::Document document(rapidjson::kObjectType);
    Parser parser(input, maxDepth, document.GetAllocator());
    if (!parser.parse(document))
        return false;
    // Reached only after a complete parse, so json is left untouched on failure. Writing recurses
    // through the value tree, and maxDepth is what bounds that recursion.
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> writer(out);
    document.Accept(writer);
    json.assign(out.GetString(), out.GetSize());
    return true;
}

} // namespace kxonvif
