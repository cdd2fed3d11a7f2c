/*
 * Gives the answer a play instance returns for an operation its kind does not override. Most of
 * these defaults ignore their arguments, keep nothing and return -1; the ones that return a time,
 * a count or a status answer 0 instead. The exception is the older form of OpenPlayFileList, which
 * converts its packed entries and passes them to the newer form by a virtual call. A kind that
 * overrides just the newer form therefore serves both.
 */
#include "CPlayInstance.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace kxplay {
namespace {
// Also has to fit the signed char of GetMute_s, where 0 and 1 are already real answers.
constexpr int kNotTaken = -1;
// OpenPlayFileList steps through the caller's raw bytes by this size, so a change in packing or
// field width has to stop the build instead of shifting each entry after the first.
static_assert(sizeof(KXPlayOldFileListEntry) == 280 && offsetof(KXPlayOldFileListEntry, BeginTime) == 264);
} // namespace

// Instances are held and destroyed through CPlayInstance pointers, so the destructor must stay
// virtual for the derived parts to be released.
CPlayInstance::~CPlayInstance() = default;

int CPlayInstance::SetNetPlayBufNum(int)
{
    return kNotTaken;
}
int CPlayInstance::SetPlayWnd(void *)
{
    return kNotTaken;
}
int CPlayInstance::StartPlay()
{
    return kNotTaken;
}
// The handle table calls this on sync groups at process exit and ignores the result, so a kind
// that runs threads has to end them in its override.
int CPlayInstance::StopPlay()
{
    return kNotTaken;
}
// The frame is neither read nor kept, so its ownership does not change here.
int CPlayInstance::InputNetFrame(__KX_FRAME_S__ *, int)
{
    return kNotTaken;
}
int CPlayInstance::SetCushionRange(signed char, int)
{
    return kNotTaken;
}
int CPlayInstance::SetCallbackMessage(void *, unsigned, void *)
{
    return kNotTaken;
}
// Neither the callback nor user is stored, so after a -1 no call will arrive and the caller can
// release what user points to. The other registration defaults behave the same way.
int CPlayInstance::SetCallbackMessageEx(MessageCallback, void *)
{
    return kNotTaken;
}
int CPlayInstance::SetCrossDayCallbackMessageEx(MessageCallback, void *)
{
    return kNotTaken;
}
int CPlayInstance::SetPlayMode(int, int)
{
    return kNotTaken;
}
int CPlayInstance::GetPlayMode()
{
    return kNotTaken;
}
// Width and height are left unwritten on -1, so the caller must check the result before reading
// them. The same holds for the other defaults with output parameters, such as GetPlayFileTimeRange
// and StopLocalRecord.
int CPlayInstance::GetPlayPicSize(int *, int *)
{
    return kNotTaken;
}
int CPlayInstance::CapturePicture(const char *)
{
    return kNotTaken;
}
int CPlayInstance::CapturePictureBuf(CaptureBufCallback, void *, int)
{
    return kNotTaken;
}
uint64_t CPlayInstance::GetCurPlayedTime()
{
    // The return type is unsigned: -1 would turn into 18446744073709551615 and read as a huge
    // time, so this default cannot be told apart from a position of 0.
    return 0;
}
int CPlayInstance::SetCurPlayedTime(uint64_t)
{
    return kNotTaken;
}
int CPlayInstance::SetCurPlayedTimeEx(uint64_t)
{
    return kNotTaken;
}
void CPlayInstance::Reserved19() {}
int CPlayInstance::OpenSound()
{
    return kNotTaken;
}
int CPlayInstance::CloseSound()
{
    return kNotTaken;
}
int CPlayInstance::SetPlayVolume_s(int)
{
    return kNotTaken;
}
int CPlayInstance::GetPlayVolume_s()
{
    return kNotTaken;
}
int CPlayInstance::SetMute_s(bool)
{
    return kNotTaken;
}
signed char CPlayInstance::GetMute_s()
{
    return kNotTaken;
}
int CPlayInstance::OpenPlayFile(const char *, const char *)
{
    return kNotTaken;
}
int CPlayInstance::OpenPlayFileList(const char *list, unsigned long count)
{
    // The newer parameter carries the count as int32_t, so a larger count would not survive the
    // cast below. A NULL or empty list is refused before any allocation.
    if (!list || count == 0 || count > static_cast<unsigned long>(INT32_MAX))
        return kNotTaken;
    std::vector<KXPlayFileListEntry> entries;
    try {
        // Resizing value-initialises the entries, so any field the loop does not set starts as
        // zero. This allocation grows with a count from the caller, so running out of memory
        // becomes -1 instead of an exception.
        entries.resize(count);
    } catch (const std::bad_alloc &) {
        return kNotTaken;
    }
    for (unsigned long i = 0; i < count; ++i) {
        KXPlayOldFileListEntry old;
        // Entry i starts at byte i * 280, so entry 2 is at 560. The list is a plain char pointer
        // with no promised alignment, hence the copy into a local record instead of a cast.
        std::memcpy(&old, list + i * sizeof old, sizeof old);
        KXPlayFileListEntry &entry = entries[i];
        std::memcpy(entry.Path, old.Path, sizeof entry.Path);
        entry.Path[sizeof entry.Path - 1] = '\0'; // a full field without its terminator ends here
        entry.BeginTime = old.BeginTime;
        entry.EndTime = old.EndTime;
    }
    // The parameter points into the local vector, which is gone once this method returns. An
    // override must copy the entries it wants to keep.
    const KXPlayNewOpenPlayFileListExParam param{entries.data(), static_cast<int32_t>(count)};
    // Virtual dispatch picks the derived override here; a kind without one reaches the default
    // below and the conversion ends in -1.
    return OpenPlayFileList(&param);
}
int CPlayInstance::OpenPlayFileList(const KXPlayNewOpenPlayFileListExParam *)
{
    return kNotTaken;
}
int CPlayInstance::ClosePlayFile()
{
    return kNotTaken;
}
int CPlayInstance::GetPlayFileTimeRange(uint64_t &, uint64_t &)
{
    return kNotTaken;
}
int CPlayInstance::StartDualTalk(AudioTalkConfig_t *)
{
    return kNotTaken;
}
int CPlayInstance::StopDualTalk()
{
    return kNotTaken;
}
int CPlayInstance::RegisterSetDualCallback(DualTalkCallback, void *)
{
    return kNotTaken;
}
// The member pointer is not retained, so a refused member needs no matching DelSyncPlayInstance.
int CPlayInstance::AddSyncPlayInstance(CPlayInstance *)
{
    return kNotTaken;
}
int CPlayInstance::DelSyncPlayInstance(CPlayInstance *)
{
    return kNotTaken;
}
int CPlayInstance::SetOsdString(int, const __osd_info_t &)
{
    return kNotTaken;
}
int CPlayInstance::RemoveOsdstring(int)
{
    return kNotTaken;
}
int CPlayInstance::GetAllOsdstring(__osd_info_t *, bool *)
{
    return kNotTaken;
}
int CPlayInstance::RegisterDrawFun(DrawFun, void *, void *)
{
    return kNotTaken;
}
int CPlayInstance::AdjustViewArea(int, int, int, int)
{
    return kNotTaken;
}
int CPlayInstance::Reserved41()
{
    return kNotTaken;
}
int CPlayInstance::RenderActualProportion(int)
{
    return kNotTaken;
}
// Answers 0 where Reserved41 answers -1, so the two defaults are not interchangeable.
int CPlayInstance::Reserved43()
{
    return 0;
}
int CPlayInstance::Reserved44()
{
    return 0;
}
int CPlayInstance::StartlocalrecordFile(KXFILE_INFO *)
{
    return kNotTaken;
}
int CPlayInstance::StartlocalrecordFileEx(KXFILE_INFO_EX *)
{
    return kNotTaken;
}
int CPlayInstance::CreatePicbylocalFile(const KXFILE_INFOEx *)
{
    return kNotTaken;
}
int CPlayInstance::StopLocalRecord(uint64_t &, uint64_t &)
{
    return kNotTaken;
}
int CPlayInstance::SwitchRecordFile(const char *, int)
{
    return kNotTaken;
}
int CPlayInstance::GetPosImage(int, int, int)
{
    return kNotTaken;
}
int CPlayInstance::PlayConvertFileStart(const char *, const char *, void *, ConvertCallback)
{
    return kNotTaken;
}
int CPlayInstance::PlayConvertFileStop()
{
    return kNotTaken;
}
int CPlayInstance::SetCapturePictureCallback(CapturePictureCallback, void *, int)
{
    return kNotTaken;
}
int CPlayInstance::GetFrameRate(bool)
{
    return kNotTaken;
}
int CPlayInstance::GetBitRate(bool)
{
    return kNotTaken;
}
int CPlayInstance::GetPictureCounts(KXPlayPictureCounts &)
{
    return kNotTaken;
}
int CPlayInstance::FishSetMode(kxFISHEYE_COMB_TYPE_E)
{
    return kNotTaken;
}
int CPlayInstance::FishControl(_FISH_CONTROL_REQ_S_ *)
{
    return kNotTaken;
}
int CPlayInstance::ClearFrameBuffer()
{
    return kNotTaken;
}
int CPlayInstance::ClearTime()
{
    return kNotTaken;
}
int CPlayInstance::RegisterBeforeRenderCallback(BeforeRenderCallback, void *)
{
    return kNotTaken;
}
int CPlayInstance::WindowInZoomStatus()
{
    return 0;
}
// An instance without key frame support reports none, so a loop over the count does nothing, while
// SeekByKeyFrameIndex still refuses with -1.
int CPlayInstance::GetKeyFrameCount()
{
    return 0;
}
int CPlayInstance::SeekByKeyFrameIndex(int)
{
    return kNotTaken;
}
int CPlayInstance::RegisterSdkwrapperDrawCallback(SdkwrapperDrawCallback, void *)
{
    return kNotTaken;
}
int CPlayInstance::UploadPictureFromMemory(const char *, int)
{
    return kNotTaken;
}
int CPlayInstance::DeletePicture(int)
{
    return kNotTaken;
}
int CPlayInstance::SetColor(const kx_color *)
{
    return kNotTaken;
}
int CPlayInstance::DrawLine(const kx_rect *, int)
{
    return kNotTaken;
}
int CPlayInstance::DrawRect(const kx_rect *, int)
{
    return kNotTaken;
}
int CPlayInstance::DrawSolidRect(const kx_rect *, int, float)
{
    return kNotTaken;
}
int CPlayInstance::DrawHollowCircle(const kx_rect *, int)
{
    return kNotTaken;
}
int CPlayInstance::DrawText(const char *, const kx_rect *)
{
    return kNotTaken;
}
int CPlayInstance::DrawPicture(int, const kx_rect *, float)
{
    return kNotTaken;
}
int CPlayInstance::RegisterPictureCallback(const PictureCallbackParam *)
{
    return kNotTaken;
}
int CPlayInstance::SetZoomCallback(const KXPlayZoomCallbackParam *)
{
    return kNotTaken;
}
int CPlayInstance::RegisterSetAudioDbCallback(AudioLevelCallback, void *)
{
    return kNotTaken;
}

} // namespace kxplay
