// Record search by month (days with recordings) and by day (the records, kept for downloads by index).
#pragma once
#include "CCallerCallback.h"
#include "CalendarTime.h"
#include "base_instance.h"

#include <json/value.h>
#include <kxnet.h>

#include <array>
#include <map>
#include <vector>

namespace kxwrap {

class search_record : public base_instance
{
public:
    static constexpr size_t kOldForm = KXNET_RECORD_DETAIL_SIZE;
    static constexpr size_t kNewForm = KXNET_NEW_RECORD_DETAIL_SIZE;

    struct entry
    {
        uint32_t channel = 0;
        uint32_t stream = 0;
        std::array<uint8_t, kNewForm> record{}; // the old form uses its first 28 bytes
    };

    explicit search_record(const std::shared_ptr<CKXDevice> &device);
    ~search_record() override;

    /** KX_OK, KX_PARSE_JSON_ERROR, KX_INVALID_ARGUMENT (month outside 1-12, channel outside 0-255) or
     *  KX_FAILED (the network client did not take the query). */
    int startMonth(const char *json, kx_search_callback callback, void *user);
    int startDay(const char *json, kx_search_callback callback, void *user);
    int stop() override;

    bool get_record_by_index(int index, entry &out);
    bool get_new_record_by_index(int index, entry &out);
    int64_t get_record_size_by_time(const CivilTime &begin, const CivilTime &end);
    int64_t get_new_record_size_by_time(const CivilTime &begin, const CivilTime &end);
    /** The record files of the device that the span from begin to end touches (each ends a download by time
     *  with its own notice). */
    uint32_t get_record_count_by_time(const CivilTime &begin, const CivilTime &end);
    uint32_t get_new_record_count_by_time(const CivilTime &begin, const CivilTime &end);

    static void KXNetQueryRecordDayOutlineCallbackFunEx(const void *record, void *user);
    static void KXNetQueryRecordDetailCallbackFunEx(const void *records, uint32_t count, void *user);
    static void KXNetNewQueryRecordDetailCallbackFunEx(const void *records, uint32_t count, void *user);
    static void KXNetQueryRecordStatusCallbackFun(const void *info, void *user);

private:
    struct store
    {
        std::map<int32_t, entry> byIndex;
        std::vector<std::array<uint8_t, kNewForm>> arrival;
    };
    void onRecords(const uint8_t *records, uint32_t count, size_t form);
    /** Keeps the caller's callback for a search of one kind, then asks the network client with query (under
     *  the session mutex, the running flag up first). KX_OK, or KX_FAILED when the client did not take it. */
    template <typename Query>
    int ask(bool month, uint32_t channel, uint32_t stream, kx_search_callback callback, void *user,
            Query &&query);
    bool recordByIndex(const store &s, int index, entry &out);
    int64_t sizeByTime(const store &s, const CivilTime &begin, const CivilTime &end);
    uint32_t countByTime(const store &s, const CivilTime &begin, const CivilTime &end);

    KXNetConnectionHandle m_connection;
    uint32_t m_query = 0;
    CCallerCallback<kx_search_callback> m_caller;
    bool m_month = false; // which search the caller's callback gets answers of
    uint32_t m_channel = 0;
    uint32_t m_stream = 0;
    store m_old; // under m_sessionLock, like everything the answers write
    store m_new;
};

/** The records of an answer as the network client counted them: count records at the stride of the first
 *  record's length word, each copied as min(stride, form) bytes into a zero-filled record of form bytes. */
std::vector<std::array<uint8_t, search_record::kNewForm>> copyRecords(const uint8_t *records, uint32_t count,
                                                                       size_t form);
/** {"index", "time" ("begin - end"), "size", "type"} of a record entry. */
Json::Value recordDetailJson(const uint8_t *record, int64_t index);
/** The begin of a record entry, in seconds on the wall-clock scale. */
int64_t recordBeginSeconds(const uint8_t *record);
/** The 32-byte channel mask of a month request's "channel" text; false for a channel outside 0-255. */
bool channelMask(const std::string &text, uint32_t (&mask)[8]);
/** The network client's date-time record of a calendar time. */
KXNetDateTime netTime(const CivilTime &t);
/** The bytes of records between begin and end, a record counted in part for its overlap. */
int64_t recordSpanBytes(int64_t recordBegin, int64_t recordEnd, uint32_t size, int64_t begin, int64_t end);

} // namespace kxwrap
