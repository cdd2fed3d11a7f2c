// A status or message number and the fixed text a session reports it by.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kxwrap {

struct NumberText
{
    uint64_t number;
    const char *text;
};

// The text of `number` in `table`, `unknown` when the table does not name it.
template <size_t N> const char *textOf(const NumberText (&table)[N], uint64_t number, const char *unknown)
{
    for (const NumberText &entry : table)
        if (entry.number == number)
            return entry.text;
    return unknown;
}

} // namespace kxwrap
