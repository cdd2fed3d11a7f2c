// Record download by file or by time span, naming its record by the index of a day search of the device.
#pragma once
#include "CCallerCallback.h"
#include "base_instance.h"
#include "search_record.h"

#include <kxnet.h>

namespace kxwrap {

class download_record : public base_instance
{
public:
    explicit download_record(const std::shared_ptr<CKXDevice> &device);
    ~download_record() override;

    /** KX_OK, KX_PARSE_JSON_ERROR, KX_INVALID_ARGUMENT (no record of the index, no file name or one past
     *  255 bytes) or KX_FAILED (the network client did not start it). */
    int startByFile(const char *json, kx_status_callback callback, void *user);
    int startByTime(const char *json, kx_status_callback callback, void *user);
    int stop() override;

    static const char *statusText(uint32_t status);
    static void KXNetDownloadRecordStatusCallbackExFun(uint32_t status, uint32_t percent, uint32_t file,
                                                       void *user);

private:
    struct Found
    {
        search_record::entry entry;
        bool newForm = false;
        int64_t spanBytes = 0;
        uint32_t spanFiles = 0;
    };
    /** The record of index among the device's search sessions (old form first), and the span's size and
     *  record files. */
    bool findRecord(int32_t index, const CivilTime *begin, const CivilTime *end, Found &out);
    /** Sets the caller and marks the session running, before the network client can report. */
    void arm(kx_status_callback callback, void *user);
    int finish(KXNetDownloadHandle handle, uint32_t channel, kx_status_callback callback, void *user);

    KXNetConnectionHandle m_connection;
    KXNetDownloadHandle m_download = nullptr;
    CCallerCallback<kx_status_callback> m_caller;
    uint32_t m_channel = 0;
};

} // namespace kxwrap
