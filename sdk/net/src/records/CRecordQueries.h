#pragma once
#include <kxnet.h>

#include <cstdint>

namespace kxnet {

class DevConnection;

/** Record, picture and log searches: the 136-byte search request on the control socket, answered records
 *  delivered by the one answer dispatcher whether the search waited or not; the log query on a connection of
 *  its own. Results are those of the exports. */
class CRecordQueries
{
public:
    enum class Form
    {
        Plain, // the request as the block holds it
        Ex,    // stream type and ex_word placed into it
        New    // Ex on main type 112
    };

    static int query(DevConnection &c, const KXNetQueryRecordParam &p, Form form);
    static uint32_t queryAsync(DevConnection &c, const KXNetQueryRecordParam &p, Form form);
    static uint32_t pictures(DevConnection &c, const KXNetQueryRecordParam &p);
    static int byMonth(DevConnection &c, const KXNetQueryRecordByMonthParam &p);
    static uint32_t byMonthAsync(DevConnection &c, const KXNetQueryRecordByMonthParam &p);
    static int byDay(DevConnection &c, const KXNetQueryRecordByDayParam &p);
    static uint32_t byDayAsync(DevConnection &c, const KXNetQueryRecordByDayParam &p);
    static int log(DevConnection &c, const KXNetQueryLogParam &p);
};

} // namespace kxnet
