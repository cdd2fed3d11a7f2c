// Thumbnails of a device's records: the records of a channel's span come back as JSON with fresh indexes,
// then the network client fetches a picture per record into a folder and each file is reported with the
// index of its record.
#pragma once
#include "CCallerCallback.h"
#include "base_instance.h"

#include <kxnet.h>

#include <map>
#include <string>

namespace kxwrap {

class remote_playback_thumbnails : public base_instance
{
public:
    explicit remote_playback_thumbnails(const std::shared_ptr<CKXDevice> &device);
    ~remote_playback_thumbnails() override;

    /** KX_OK, KX_PARSE_JSON_ERROR, KX_INVALID_ARGUMENT (channel past 255, a folder too long for the network
     *  client) or KX_FAILED (the network client did not take the query). */
    int start(const char *json, kx_json_callback callback, void *user);
    int stop() override;

    static void KXNetNewQueryRecordDetailThumbnailsCallbackFunEx(const void *records, uint32_t count,
                                                                 void *user);
    static void KXNetPlaybackThumbnailsCallbackFun(const void *picture, void *user);

private:
    void onRecords(const uint8_t *records, uint32_t count);
    void onPicture(const KXNetThumbnailsDecode *picture);

    KXNetConnectionHandle m_connection;
    // Under m_sessionLock, like everything the network client's workers read.
    uint32_t m_query = 0;
    KXNetThumbnailsHandle m_job = nullptr;
    std::string m_directory;
    uint32_t m_pictureKind = KXNET_THUMB_JPEG;
    bool m_reverse = false;
    CCallerCallback<kx_json_callback> m_caller;
    std::map<int64_t, int64_t> m_indexByBegin;
    uint32_t m_channel = 0;
};

} // namespace kxwrap
