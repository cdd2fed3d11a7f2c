// A device page's answer text checked where it stands, so that the bridge can hand a large answer to the web
// page inside its message without parsing it into a tree and writing it out again.
#pragma once

#include <cstddef>

struct KXJsonText
{
    size_t begin = 0, end = 0; // the value without the white space around it
    bool ascii = true;         // no byte above 0x7F: the text widens to UTF-16 byte by byte
};

/** Whether text is one JSON object or array, strictly well formed (RFC 8259: no comments, no trailing commas,
 *  escapes and numbers checked, nesting at most 512 deep), with only white space around it; where it is. */
bool kxJsonContainer(const char *text, size_t length, KXJsonText &where);
