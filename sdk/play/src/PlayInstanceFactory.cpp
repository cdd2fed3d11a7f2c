/*
 * Maps a kind number to a newly built instance of the class that implements it, handed over as the
 * sole owner through the common base. The caller normally passes the result on to the handle
 * table, which then shares it out by handle.
 */
#include "PlayInstanceFactory.h"

#include "audio/CDualTalk.h"
#include "stream/CDecodePlay.h"
#include "stream/CLocalFilePlay.h"
#include "stream/CLocalFileThumbnail.h"
#include "stream/CNetFilePlay.h"
#include "stream/CNetStreamPlay.h"
#include "stream/CSyncPlay.h"

namespace kxplay {
namespace {

// A kind whose class is not part of the build yet: it answers every call with the base defaults.
template <int Kind> class CKindDefaults final : public CPlayInstance
{
public:
    CKindDefaults() { kind = Kind; }
};

} // namespace

std::unique_ptr<CPlayInstance> createPlayInstance(unsigned kind)
{
    switch (kind) {
    case KXPLAY_KIND_LOCAL_FILE:
        return std::make_unique<CLocalFilePlay>();
    case KXPLAY_KIND_NET_FILE:
        return std::make_unique<CNetFilePlay>();
    case KXPLAY_KIND_NET_STREAM:
        return std::make_unique<CNetStreamPlay>();
    case KXPLAY_KIND_DUAL_TALK:
        return std::make_unique<CDualTalk>();
    case KXPLAY_KIND_SYNC_PLAY:
        return std::make_unique<CSyncPlay>();
    case KXPLAY_KIND_DECODE:
        return std::make_unique<CDecodePlay>();
    case KXPLAY_KIND_FILE_THUMBNAIL:
        return std::make_unique<CLocalFileThumbnail>();
    // An unknown number yields an empty pointer and no exception, so the caller must test the
    // result before using it.
    default:
        return nullptr;
    }
}

} // namespace kxplay
