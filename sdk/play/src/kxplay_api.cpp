// The exported player API: argument checks, the live instance by handle, one slot call each.
#include "kxplay.h"

#include "CPlayHandleTable.h"
#include "CPlayInstance.h"
#include "PlayInstanceFactory.h"
#include "PlayLib.h"
#include "PlayLog.h"
#include "RecordFileFactory.h"
#include "decoder/CFFmpegDecoder.h"
#include "decoder/CHisi265Decoder.h"
#include "render/VideoRenderWrapper.h"
#include "render/gl/CAppleRender.h"
#include "render/kx_png.h"

#include "kxcommon/Guarded.h"
#include "kxcommon/LogWriter.h"
#include "kxplatform/GuiThread.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <utility>

using kxplay::CPlayHandleTable;
using kxplay::CPlayInstance;

namespace kxplay {
namespace {

// These checks pin the sizes and offsets that callers compile against. A changed field, type or
// packing in a public struct stops the build here instead of shifting data between the library and
// its callers. For a string literal sizeof counts the closing zero, so the version size has to
// include it.
static_assert(sizeof(KXPLAY_SDK_VERSION_TEXT) == KXPLAY_SDK_VERSION_SIZE);
static_assert(sizeof(backupspecialinfo_t) == 512);
// These two offsets leave CallerData at most 112 - 16 = 96 bytes, a bound that the copy in
// KXPlayGetFileInfo relies on.
static_assert(offsetof(backupspecialinfo_t, CallerData) == 16 &&
              offsetof(backupspecialinfo_t, BeginTime) == 112);
static_assert(sizeof(__osd_info_t) == 180 && offsetof(__osd_info_t, Position) == 36);
static_assert(sizeof(kx_rect) == 16 && sizeof(kx_color) == 12);
static_assert(sizeof(KXPlayZoomCallbackParam) == 16);
static_assert(sizeof(KXPlayZoomCallbackInfo) == 24);
static_assert(sizeof(AudioTalkConfig_t) == 20);
static_assert(offsetof(KXPlayFileListEntry, BeginTime) == 264 &&
              offsetof(KXPlayFileListEntry, Password) == 280);
static_assert(offsetof(KXPlayGetFileInfoParam, BeginTime) == 256 &&
              offsetof(KXPlayGetFileInfoParam, Channel) == 276);
static_assert(sizeof(KXPlayGetFileInfoParam) == 376);
static_assert(offsetof(_FISH_CONTROL_REQ_S_, X) == 20 && offsetof(_FISH_CONTROL_REQ_S_, Data) == 28);
static_assert(sizeof(record_ex_param) == 16);
static_assert(sizeof(void *) == sizeof(uint64_t),
              "the end time of KXPlayStoplocalrecord fills a pointer's bytes");

// Reporter that both wrappers below hand to kxcommon. KXPlayGetFileInfo also calls it directly,
// for an open that fails with a result code.
void logFailure(const char *where, const char *cause)
{
    PlayLog("===tarvo [%s] failed: %s\n", where, cause);
}

// Barrier between the C++ code and the C callers. R is deduced from failure, so the type of that
// argument fixes the type of the result. Because the function is noexcept, an exception that got
// past kxcommon::guarded would end the process instead of unwinding into the caller.
template <typename R, typename F> R guarded(const char *where, R failure, F &&body) noexcept
{
    return kxcommon::guarded(&logFailure, where, failure, std::forward<F>(body));
}

// The same barrier for work that has no result of its own; the caller learns nothing of a failure,
// which goes to logFailure only.
template <typename F> void guardedVoid(const char *where, F &&body) noexcept
{
    kxcommon::guardedVoid(&logFailure, where, std::forward<F>(body));
}

// Runs body on the live instance of handle; failure for NULL, unknown or destroyed handles. The
// instance stays alive until body returns, even if another thread destroys the handle meanwhile.
template <typename R, typename F>
R withInstance(const char *where, KXPlayHandle handle, R failure, F &&body) noexcept
{
    return guarded(where, failure, [&]() -> R {
        // This local shared owner is what keeps the instance alive for the length of the call.
        // With only a raw pointer, a destroy on another thread could free the object while body is
        // still using it.
        std::shared_ptr<CPlayInstance> play = CPlayHandleTable::find(handle);
        // The body's result is converted to R, the type of failure. A handle without a live
        // instance gives failure with no log line from here, so the caller cannot tell it from an
        // instance method that returned the same value.
        return play ? R(body(*play)) : failure;
    });
}

template <typename F> void withInstanceVoid(const char *where, KXPlayHandle handle, F &&body) noexcept
{
    // Counterpart of withInstance for methods without a result: for a handle that is not live the
    // body is skipped, and the caller gets no sign of it.
    guardedVoid(where, [&] {
        if (std::shared_ptr<CPlayInstance> play = CPlayHandleTable::find(handle))
            body(*play);
    });
}

} // namespace
} // namespace kxplay

using kxplay::guarded;
using kxplay::guardedVoid;
using kxplay::withInstance;
using kxplay::withInstanceVoid;

/* ---- Library ---- */

extern "C" KXPLAY_API int KXPlayInitPlayLib(int appType, int drawType, const char *path)
{
    // PlayLib::init runs before the render choice and the three loaders, which all get the same
    // path. The loaders' results are not looked at, so 0 means that the steps ran through, not
    // that each library was found.
    return guarded(__func__, -1, [&] {
        kxplay::PlayLib::init(appType, drawType);
        kxplay::UseGlRender();
        kxplay::CFFmpegDecoder::LoadDll(path);
        kxplay::CHisi265Decoder::LoadDll(path);
        kxplay::kx_png::load_dll(path);
        return 0;
    });
}

extern "C" KXPLAY_API int KXPlayDeinitPlayLib(void)
{
    // Unloads the three libraries that KXPlayInitPlayLib loads, then clears the render factory.
    // PlayLib::deinit comes last, mirroring PlayLib::init, which comes first in the set-up.
    return guarded(__func__, -1, [] {
        kxplay::CFFmpegDecoder::UnLoadDll();
        kxplay::CHisi265Decoder::UnLoadDll();
        kxplay::kx_png::unload_dll();
        kxplay::VideoRenderWrapper::SetRenderFactory(nullptr);
        kxplay::PlayLib::deinit();
        return 0;
    });
}

// buffer must have room for KXPLAY_SDK_VERSION_SIZE bytes. There is no length argument to check it
// against, and the full size is written on each successful call.
extern "C" KXPLAY_API int KXPlayGetSDKVesion(char *buffer)
{
    if (!buffer)
        return -1;
    std::memcpy(buffer, KXPLAY_SDK_VERSION_TEXT, KXPLAY_SDK_VERSION_SIZE);
    return 0;
}

extern "C" KXPLAY_API int KXPlaySetMaxHardwareDecodeNumber(int n)
{
    return kxplay::PlayLib::setMaxHardwareDecodeNumber(n);
}

// param is input and output at once: Path is read, then the times, Channel and SpecialInfo are
// filled in. If the file cannot be opened, those output fields keep what the caller had in them,
// and the opener's own code is returned, so a failure need not be -1.
extern "C" KXPLAY_API int KXPlayGetFileInfo(KXPlayGetFileInfoParam *param)
{
    if (!param)
        return -1;
    return guarded(__func__, -1, [&] {
        // The path field need not end in a zero.
        const std::string path(param->Path, strnlen(param->Path, sizeof param->Path));
        // Filled by OpenRecordFile with its result code, which matters only when no file object
        // comes back. The unique_ptr releases the file object on each path out of the lambda.
        int opened = -1;
        std::unique_ptr<kxplay::CBaseRecordFile> file =
            kxplay::OpenRecordFile(path.c_str(), nullptr, false, opened);
        if (!file) {
            // The name is spelled out because __func__ inside a lambda names the lambda's call
            // operator, not the exported function.
            kxplay::logFailure("KXPlayGetFileInfo", kxplay::RecordResultText(opened));
            return opened;
        }
        // Both start at 0, so a bound that GetTimeRange leaves alone comes out as 0 and not as an
        // indeterminate value.
        uint64_t begin = 0, end = 0;
        file->GetTimeRange(begin, end);
        param->BeginTime = begin;
        param->EndTime = end;
        if (file->HasBackupInfo()) {
            param->Channel = file->BackupInfo().Channel;
            // The length is that of the target field, so SpecialInfo must never grow beyond
            // CallerData, or the copy would read past it into the fields that follow.
            std::memcpy(param->SpecialInfo, file->BackupInfo().CallerData, sizeof param->SpecialInfo);
        } else {
            // The fields are written even without backup data; otherwise bytes left over in the
            // caller's struct could be taken for the file's own channel and information.
            param->Channel = 0;
            std::memset(param->SpecialInfo, 0, sizeof param->SpecialInfo);
        }
        return 0;
    });
}

extern "C" KXPLAY_API int KXPlayClearFlag(int bits)
{
    return guarded(__func__, -1, [&] {
        // Works on the library as a whole: no handle is involved, so the change is not tied to one
        // instance.
        kxplay::PlayLib::clearFlag(bits);
        return 0;
    });
}

extern "C" KXPLAY_API int KXPlayInitLog(const char *path)
{
    return guarded(__func__, -1, [&] {
        // The current log is closed before path is looked at. NULL or an empty path therefore
        // switches the log off and counts as success, and if the new file cannot be opened the old
        // one stays closed.
        kxcommon::CLogWriter &log = kxcommon::diagnosticWriter();
        log.close();
        if (!path || !*path)
            return 0;
        return log.open(path, true) ? 0 : -1;
    });
}

extern "C" KXPLAY_API void KXPlaySetGuiDispatcher(KXPlayGuiDispatcher dispatcher, void *user)
{
    guardedVoid(__func__, [&] { kxplatform::setGuiDispatcher(dispatcher, user); });
}

/* ---- Create and destroy ---- */

extern "C" KXPLAY_API KXPlayHandle KXPlayCreatePlayInstance(unsigned kind)
{
    // The cast gives R the handle type; a bare nullptr would make it std::nullptr_t. On success
    // the table takes over the instance and the caller holds only a handle, to be given back
    // through KXPlayDestroyPlayInstance. If the factory makes nothing for kind, the result is
    // NULL.
    return guarded(__func__, KXPlayHandle(nullptr), [&]() -> KXPlayHandle {
        std::unique_ptr<CPlayInstance> play = kxplay::createPlayInstance(kind);
        return play ? CPlayHandleTable::add(std::move(play)) : nullptr;
    });
}

extern "C" KXPLAY_API int KXPlayDestroyPlayInstance(KXPlayHandle handle)
{
    guardedVoid(__func__, [&] {
        // Removal comes before the stop, so new calls with this handle find nothing while the
        // instance winds down. A call already running on another thread has its own shared owner;
        // the object is deleted when the last owner lets go, which may happen on that thread.
        std::shared_ptr<CPlayInstance> play = CPlayHandleTable::remove(handle);
        // A running instance's tasks would outlive it: stop first, whatever the caller forgot.
        if (play)
            play->StopPlay();
    });
    // The same answer for NULL, unknown and already destroyed handles, so it does not tell whether
    // anything was destroyed.
    return 0;
}

/* ---- Set-up ---- */

extern "C" KXPLAY_API int KXPlaySetPlayWnd(KXPlayHandle handle, void *window)
{
    // Pattern for most entries below: __func__ is evaluated out here, so a logged failure carries
    // the exported name, and -1 stands for a handle that is not live. The instance method's own
    // result goes back unchanged, and checking the arguments is left to that method unless the
    // entry does it first.
    return withInstance(__func__, handle, -1, [&](CPlayInstance &p) { return p.SetPlayWnd(window); });
}

extern "C" KXPLAY_API int KXPlaySetNetPlayBufNum(KXPlayHandle handle, int n)
{
    return withInstance(__func__, handle, -1, [&](CPlayInstance &p) { return p.SetNetPlayBufNum(n); });
}

extern "C" KXPLAY_API int KXPlaySetCushionRange(KXPlayHandle handle, signed char on, int ms)
{
    return withInstance(__func__, handle, -1, [&](CPlayInstance &p) { return p.SetCushionRange(on, ms); });
}

extern "C" KXPLAY_API int KXPlaySetCallbackMessageEx(KXPlayHandle handle, KXPlayMessageCallback callback,
                                                     void *user)
{
    // This form takes a function to call; KXPlaySetCallbackMessage takes a target and a message
    // number and goes to a different instance method.
    return withInstance(__func__, handle, -1,
                        [&](CPlayInstance &p) { return p.SetCallbackMessageEx(callback, user); });
}

extern "C" KXPLAY_API int KXPlaySetCallbackMessage(KXPlayHandle handle, void *target, unsigned message,
                                                   void *user)
{
    return withInstance(__func__, handle, -1,
                        [&](CPlayInstance &p) { return p.SetCallbackMessage(target, message, user); });
}

extern "C" KXPLAY_API int KXPlaySetCrossDayCallbackMessageEx(KXPlayHandle handle,
                                                             KXPlayMessageCallback callback, void *user)
{
    return withInstance(__func__, handle, -1,
                        [&](CPlayInstance &p) { return p.SetCrossDayCallbackMessageEx(callback, user); });
}

extern "C" KXPLAY_API int KXPlayRegisterDrawFun(KXPlayHandle handle, KXPlayDrawFun callback, void *user)
{
    // Equals KXPlayRegisterDrawFun_s with NULL as the third value. Both entries meet in one
    // instance method, so a change there affects both.
    return withInstance(__func__, handle, -1,
                        [&](CPlayInstance &p) { return p.RegisterDrawFun(callback, user, nullptr); });
}

extern "C" KXPLAY_API int KXPlayRegisterDrawFun_s(KXPlayHandle handle, KXPlayDrawFun callback, void *user,
                                                  void *third)
{
    return withInstance(__func__, handle, -1,
                        [&](CPlayInstance &p) { return p.RegisterDrawFun(callback, user, third); });
}

extern "C" KXPLAY_API int KXPlayRegisterBeforeRenderCallback(KXPlayHandle handle,
                                                             KXPlayBeforeRenderCallback callback, void *user)
{
    return withInstance(__func__, handle, -1,
                        [&](CPlayInstance &p) { return p.RegisterBeforeRenderCallback(callback, user); });
}

extern "C" KXPLAY_API int
KXPlayRegisterSdkwrapperDrawCallback(KXPlayHandle handle, KXPlaySdkwrapperDrawCallback callback, void *user)
{
    return withInstance(__func__, handle, -1,
                        [&](CPlayInstance &p) { return p.RegisterSdkwrapperDrawCallback(callback, user); });
}

extern "C" KXPLAY_API int KXPlayRegisterPictureCallback(KXPlayHandle handle,
                                                        const PictureCallbackParam *param)
{
    // param is handed on even when it is NULL, whereas KXPlaySetZoomCallback drops such a call
    // before it reaches the instance.
    return withInstance(__func__, handle, -1,
                        [&](CPlayInstance &p) { return p.RegisterPictureCallback(param); });
}

extern "C" KXPLAY_API void KXPlaySetZoomCallback(KXPlayHandle handle, const KXPlayZoomCallbackParam *param)
{
    // NULL is ignored before the handle is looked up, so a zoom callback cannot be cleared by
    // passing NULL here.
    if (!param)
        return;
    withInstanceVoid(__func__, handle, [&](CPlayInstance &p) { p.SetZoomCallback(param); });
}

/* ---- Play ---- */

extern "C" KXPLAY_API int KXPlayStartPlay(KXPlayHandle handle)
{
    return withInstance(__func__, handle, -1, [](CPlayInstance &p) { return p.StartPlay(); });
}

extern "C" KXPLAY_API int KXPlayStopPlay(KXPlayHandle handle)
{
    return withInstance(__func__, handle, -1, [](CPlayInstance &p) { return p.StopPlay(); });
}

extern "C" KXPLAY_API int KXPlayInputNetFrame(KXPlayHandle handle, __KX_FRAME_S__ *frame, int size)
{
    return withInstance(__func__, handle, -1, [&](CPlayInstance &p) { return p.InputNetFrame(frame, size); });
}

extern "C" KXPLAY_API int KXPlaySetPlayMode(KXPlayHandle handle, int mode, int value)
{
    return withInstance(__func__, handle, -1, [&](CPlayInstance &p) { return p.SetPlayMode(mode, value); });
}

extern "C" KXPLAY_API int KXPlayGetPlayMode(KXPlayHandle handle)
{
    return withInstance(__func__, handle, -1, [](CPlayInstance &p) { return p.GetPlayMode(); });
}

extern "C" KXPLAY_API int KXPlayClearFrameBuffer(KXPlayHandle handle)
{
    return withInstance(__func__, handle, -1, [](CPlayInstance &p) { return p.ClearFrameBuffer(); });
}

extern "C" KXPLAY_API int KXPlayClearTime(KXPlayHandle handle)
{
    return withInstance(__func__, handle, -1, [](CPlayInstance &p) { return p.ClearTime(); });
}

extern "C" KXPLAY_API int KXPlayAddSyncPlayInstance(KXPlayHandle group, KXPlayHandle member)
{
    return withInstance(__func__, group, -1, [&](CPlayInstance &p) {
        // withInstance holds the group and this second lookup holds the member, so neither can be
        // freed during the call. The group is given a raw pointer, and live covers it only until
        // the lambda returns.
        std::shared_ptr<CPlayInstance> live = CPlayHandleTable::find(member);
        return live ? p.AddSyncPlayInstance(live.get()) : -1;
    });
}

extern "C" KXPLAY_API int KXPlayDelSyncPlayInstance(KXPlayHandle group, KXPlayHandle member)
{
    return withInstance(__func__, group, -1, [&](CPlayInstance &p) {
        // The member's handle must still be live for the request to reach the group. After
        // KXPlayDestroyPlayInstance the lookup finds nothing and the answer is -1, so take a
        // member out of its group before destroying it.
        std::shared_ptr<CPlayInstance> live = CPlayHandleTable::find(member);
        return live ? p.DelSyncPlayInstance(live.get()) : -1;
    });
}

/* ---- Files ---- */

extern "C" KXPLAY_API int KXPlayOpenPlayFile(KXPlayHandle handle, const char *path)
{
    // The second argument is fixed at NULL; callers of this entry have no way to set it.
    return withInstance(__func__, handle, -1,
                        [&](CPlayInstance &p) { return p.OpenPlayFile(path, nullptr); });
}

extern "C" KXPLAY_API int KXPlayOpenPlayFileListEx(KXPlayHandle handle, const char *list, unsigned long count)
{
    // Selects the OpenPlayFileList overload that takes a pointer and a count.
    // KXPlayNewOpenPlayFileListEx goes to the overload with a parameter struct.
    return withInstance(__func__, handle, -1,
                        [&](CPlayInstance &p) { return p.OpenPlayFileList(list, count); });
}

extern "C" KXPLAY_API int KXPlayNewOpenPlayFileListEx(KXPlayHandle handle,
                                                      const KXPlayNewOpenPlayFileListExParam *param)
{
    return withInstance(__func__, handle, -1, [&](CPlayInstance &p) { return p.OpenPlayFileList(param); });
}

extern "C" KXPLAY_API int KXPlayClosePlayFile(KXPlayHandle handle)
{
    return withInstance(__func__, handle, -1, [](CPlayInstance &p) { return p.ClosePlayFile(); });
}

extern "C" KXPLAY_API int KXPlayGetPlayFileTimeRange(KXPlayHandle handle, uint64_t *begin, uint64_t *end)
{
    return withInstance(__func__, handle, -1, [&](CPlayInstance &p) {
        // Locals let the caller pass NULL for a bound it does not want. With a live handle the
        // wanted bounds are written whatever the result, as 0 if the instance did not set them;
        // with a dead handle they are left untouched, so check the result first.
        uint64_t first = 0;
        uint64_t last = 0;
        const int result = p.GetPlayFileTimeRange(first, last);
        if (begin)
            *begin = first;
        if (end)
            *end = last;
        return result;
    });
}

extern "C" KXPLAY_API uint64_t KXPlayGetCurPlayedTime(KXPlayHandle handle)
{
    // uint64_t(0) makes R 64 bits wide. A plain 0 would make it int, and a time such as 5000000000
    // would lose its upper bits in the conversion. A dead handle also reads as time 0.
    return withInstance(__func__, handle, uint64_t(0), [](CPlayInstance &p) { return p.GetCurPlayedTime(); });
}

extern "C" KXPLAY_API int KXPlaySetCurPlayedTime(KXPlayHandle handle, uint64_t time)
{
    return withInstance(__func__, handle, -1, [&](CPlayInstance &p) { return p.SetCurPlayedTime(time); });
}

extern "C" KXPLAY_API int KXPlaySetCurPlayedTimeEX(KXPlayHandle handle, uint64_t time)
{
    return withInstance(__func__, handle, -1, [&](CPlayInstance &p) { return p.SetCurPlayedTimeEx(time); });
}

extern "C" KXPLAY_API int KXPlayGetKeyFrameCount(KXPlayHandle handle)
{
    // A dead handle counts as having no key frames: the failure value is 0 here, not the -1 that
    // most entries use.
    return withInstance(__func__, handle, 0, [](CPlayInstance &p) { return p.GetKeyFrameCount(); });
}

extern "C" KXPLAY_API int KXPlaySeekByKeyFrameIndex(KXPlayHandle handle, int index)
{
    return withInstance(__func__, handle, -1, [&](CPlayInstance &p) { return p.SeekByKeyFrameIndex(index); });
}

extern "C" KXPLAY_API int KXPlayConvertFileStart(KXPlayHandle handle, const char *source, const char *target,
                                                 void *user, KXPlayConvertCallback callback)
{
    // Mind the order in this signature: user comes before callback, the reverse of the
    // registration entries above.
    return withInstance(__func__, handle, -1, [&](CPlayInstance &p) {
        return p.PlayConvertFileStart(source, target, user, callback);
    });
}

extern "C" KXPLAY_API int KXPlay264ToAviStart(KXPlayHandle handle, const char *source, const char *target,
                                              void *user, KXPlayConvertCallback callback)
{
    // Forwards exactly as KXPlayConvertFileStart does. As the two stop entries also share one
    // instance method, either of them acts on a conversion begun through either start entry.
    return withInstance(__func__, handle, -1, [&](CPlayInstance &p) {
        return p.PlayConvertFileStart(source, target, user, callback);
    });
}

extern "C" KXPLAY_API int KXPlayConvertFileStop(KXPlayHandle handle)
{
    return withInstance(__func__, handle, -1, [](CPlayInstance &p) { return p.PlayConvertFileStop(); });
}

extern "C" KXPLAY_API int KXPlay264ToAviStop(KXPlayHandle handle)
{
    return withInstance(__func__, handle, -1, [](CPlayInstance &p) { return p.PlayConvertFileStop(); });
}

/* ---- Recording and capture ---- */

extern "C" KXPLAY_API int KXPlayStartlocalrecord(KXPlayHandle handle, const char *path, int a, int b)
{
    return withInstance(__func__, handle, -1, [&](CPlayInstance &p) {
        // Packs the plain arguments into the struct that KXPlayStartlocalrecordFile takes, so both
        // entries use the same instance method. Zeroing it first gives the fields not set below a
        // known value. info lives on this stack frame, and Path still points at the caller's
        // string.
        KXFILE_INFO info;
        std::memset(&info, 0, sizeof info);
        info.Path = path;
        info.Value = a;
        info.RecordAtOutput = b;
        return p.StartlocalrecordFile(&info);
    });
}

extern "C" KXPLAY_API int KXPlayStartlocalrecordFile(KXPlayHandle handle, KXFILE_INFO *info)
{
    // Tested before the lookup, so a NULL info gives -1 whether or not the handle is live, and the
    // instance method can count on a real pointer.
    if (!info)
        return -1;
    return withInstance(__func__, handle, -1, [&](CPlayInstance &p) { return p.StartlocalrecordFile(info); });
}

extern "C" KXPLAY_API int KXPlayStartlocalrecordFileEx(KXPlayHandle handle, KXFILE_INFO_EX *info)
{
    if (!info)
        return -1;
    return withInstance(__func__, handle, -1,
                        [&](CPlayInstance &p) { return p.StartlocalrecordFileEx(info); });
}

extern "C" KXPLAY_API int KXPlayCreatePicbylocalFile(KXPlayHandle handle, const KXFILE_INFOEx *info)
{
    // As with the two record entries above, a NULL info ends here and never reaches the instance.
    if (!info)
        return -1;
    return withInstance(__func__, handle, -1, [&](CPlayInstance &p) { return p.CreatePicbylocalFile(info); });
}

extern "C" KXPLAY_API int KXPlayStoplocalrecord(KXPlayHandle handle, record_ex_param *out, void **out2)
{
    return withInstance(__func__, handle, -1, [&](CPlayInstance &p) {
        // Both times start at 0 and are copied out whatever StopLocalRecord returns, so a failed
        // stop can still overwrite the caller's values. With a dead handle nothing is written.
        uint64_t begin = 0;
        uint64_t end = 0;
        const int result = p.StopLocalRecord(begin, end);
        // Only BeginTime is set; other bytes of the caller's struct stay as they were.
        if (out)
            out->BeginTime = begin;
        // out2 is typed as a pointer to a pointer, but what it receives is the 8-byte end time
        // itself, which the caller must read as a uint64_t and never follow as an address. memcpy
        // stores the bytes without treating the slot as a different type, and the pointer size
        // asserted above makes them fit.
        if (out2)
            std::memcpy(out2, &end, sizeof end);
        return result;
    });
}

extern "C" KXPLAY_API int KXPlaySwitchRecordFile(KXPlayHandle handle, const char *path, int value)
{
    return withInstance(__func__, handle, -1,
                        [&](CPlayInstance &p) { return p.SwitchRecordFile(path, value); });
}

extern "C" KXPLAY_API int KXPlayCapturePicture(KXPlayHandle handle, const char *path)
{
    return withInstance(__func__, handle, -1, [&](CPlayInstance &p) { return p.CapturePicture(path); });
}

extern "C" KXPLAY_API int KXPlayCapturePictureToBuf(KXPlayHandle handle, KXPlayCaptureBufCallback callback,
                                                    void *user, int value)
{
    return withInstance(__func__, handle, -1,
                        [&](CPlayInstance &p) { return p.CapturePictureBuf(callback, user, value); });
}

extern "C" KXPLAY_API int KXPlaySetCapturePictureCallback(KXPlayHandle handle, int value,
                                                          KXPlayCapturePictureCallback callback, void *user)
{
    // The arguments change places on the way: value comes first in the exported signature but last
    // in the instance method.
    return withInstance(__func__, handle, -1,
                        [&](CPlayInstance &p) { return p.SetCapturePictureCallback(callback, user, value); });
}

/* ---- Sound and talk ---- */

extern "C" KXPLAY_API int KXPlayOpenSound(KXPlayHandle handle)
{
    return withInstance(__func__, handle, -1, [](CPlayInstance &p) { return p.OpenSound(); });
}

extern "C" KXPLAY_API int KXPlayCloseSound(KXPlayHandle handle)
{
    return withInstance(__func__, handle, -1, [](CPlayInstance &p) { return p.CloseSound(); });
}

extern "C" KXPLAY_API int KXPlaySetPlayVolume_s(KXPlayHandle handle, int volume)
{
    // The volume and mute entries ending in _s act on one instance; the forms without the suffix
    // further down take no handle and return a constant.
    return withInstance(__func__, handle, -1, [&](CPlayInstance &p) { return p.SetPlayVolume_s(volume); });
}

extern "C" KXPLAY_API int KXPlayGetPlayVolume_s(KXPlayHandle handle)
{
    return withInstance(__func__, handle, -1, [](CPlayInstance &p) { return p.GetPlayVolume_s(); });
}

extern "C" KXPLAY_API int KXPlaySetMute_s(KXPlayHandle handle, bool mute)
{
    return withInstance(__func__, handle, -1, [&](CPlayInstance &p) { return p.SetMute_s(mute); });
}

extern "C" KXPLAY_API int KXPlayGetMute_s(KXPlayHandle handle)
{
    // Converted to int to match the failure value. A dead handle gives 0, which reads the same as
    // not muted.
    return withInstance(__func__, handle, 0, [](CPlayInstance &p) { return int(p.GetMute_s()); });
}

extern "C" KXPLAY_API int KXPlayStartDualTalk(KXPlayHandle handle, AudioTalkConfig_t *config)
{
    // config is passed as a pointer to non-const data, so callers should not assume that it comes
    // back unchanged.
    return withInstance(__func__, handle, -1, [&](CPlayInstance &p) { return p.StartDualTalk(config); });
}

extern "C" KXPLAY_API int KXPlayStopDualTalk(KXPlayHandle handle)
{
    return withInstance(__func__, handle, -1, [](CPlayInstance &p) { return p.StopDualTalk(); });
}

extern "C" KXPLAY_API int KXPlayRegisterSetDualCallback(KXPlayHandle handle, KXPlayDualTalkCallback callback,
                                                        void *user)
{
    return withInstance(__func__, handle, -1,
                        [&](CPlayInstance &p) { return p.RegisterSetDualCallback(callback, user); });
}

extern "C" KXPLAY_API int KXPlayRegisterSetAudioDbCallback(KXPlayHandle handle,
                                                           KXPlayAudioLevelCallback callback, void *user)
{
    // Both pointers are required, so a callback without user data is refused and passing NULL
    // cannot unregister one. KXPlayRegisterSetDualCallback makes no such test and leaves the
    // decision to the instance.
    if (!callback || !user)
        return -1;
    return withInstance(__func__, handle, -1,
                        [&](CPlayInstance &p) { return p.RegisterSetAudioDbCallback(callback, user); });
}

/* ---- Display ---- */

extern "C" KXPLAY_API int KXPlayGetPlayPicSize(KXPlayHandle handle, int *width, int *height)
{
    return withInstance(__func__, handle, -1,
                        [&](CPlayInstance &p) { return p.GetPlayPicSize(width, height); });
}

extern "C" KXPLAY_API int KXPlayAdjustViewArea(KXPlayHandle handle, int left, int right, int top, int bottom)
{
    // The order is left, right, top, bottom, not the usual left, top, right, bottom. All four are
    // plain ints, so the compiler will not notice a mix-up.
    return withInstance(__func__, handle, -1,
                        [&](CPlayInstance &p) { return p.AdjustViewArea(left, right, top, bottom); });
}

extern "C" KXPLAY_API int KXPlayWindowInZoomStatus(KXPlayHandle handle)
{
    // Uses 0 as the failure value, so a dead handle reads like a window that is not zoomed.
    return withInstance(__func__, handle, 0, [](CPlayInstance &p) { return p.WindowInZoomStatus(); });
}

extern "C" KXPLAY_API void KXPlayRenderActualProportion(KXPlayHandle handle, int mode)
{
    withInstanceVoid(__func__, handle, [&](CPlayInstance &p) { p.RenderActualProportion(mode); });
}

extern "C" KXPLAY_API int KXPlaySetOsdString(KXPlayHandle handle, int index, const __osd_info_t *info)
{
    // This test is needed because info is dereferenced below to pass it by reference, and a NULL
    // must not get that far.
    if (!info)
        return -1;
    return withInstance(__func__, handle, -1, [&](CPlayInstance &p) { return p.SetOsdString(index, *info); });
}

extern "C" KXPLAY_API int KXPlayRemoveOsdstring(KXPlayHandle handle, int index)
{
    return withInstance(__func__, handle, -1, [&](CPlayInstance &p) { return p.RemoveOsdstring(index); });
}

extern "C" KXPLAY_API int KXPlayGetAllOsdstring(KXPlayHandle handle, __osd_info_t *infos, bool *valid)
{
    // Neither array comes with a length, so the caller has to provide as many elements in each as
    // the instance fills.
    return withInstance(__func__, handle, -1,
                        [&](CPlayInstance &p) { return p.GetAllOsdstring(infos, valid); });
}

extern "C" KXPLAY_API int KXPlayGetFrameRate(KXPlayHandle handle, bool recent)
{
    return withInstance(__func__, handle, -1, [&](CPlayInstance &p) { return p.GetFrameRate(recent); });
}

extern "C" KXPLAY_API int KXPlayGetBitRate(KXPlayHandle handle, bool recent)
{
    return withInstance(__func__, handle, -1, [&](CPlayInstance &p) { return p.GetBitRate(recent); });
}

extern "C" KXPLAY_API int KXPlayGetPictureCounts(KXPlayHandle handle, KXPlayPictureCounts *counts)
{
    // Needed for the same reason as in KXPlaySetOsdString: the instance takes a reference, and the
    // pointer is dereferenced to make it.
    if (!counts)
        return -1;
    return withInstance(__func__, handle, -1, [&](CPlayInstance &p) { return p.GetPictureCounts(*counts); });
}

extern "C" KXPLAY_API int KXPlayGetPosImage(KXPlayHandle handle, int a, int b)
{
    // The middle argument is always 0 from here, so b lands in the third place and not in the
    // second.
    return withInstance(__func__, handle, -1, [&](CPlayInstance &p) { return p.GetPosImage(a, 0, b); });
}

extern "C" KXPLAY_API int KXPlayFishSetMode(KXPlayHandle handle, kxFISHEYE_COMB_TYPE_E mode)
{
    return withInstance(__func__, handle, -1, [&](CPlayInstance &p) { return p.FishSetMode(mode); });
}

extern "C" KXPLAY_API int KXPlayFishControl(KXPlayHandle handle, _FISH_CONTROL_REQ_S_ *request)
{
    // request is not tested for NULL here. It is not const either, so the instance is free to
    // write answers into it; the offsets of X and Data are pinned by an assertion at the top.
    return withInstance(__func__, handle, -1, [&](CPlayInstance &p) { return p.FishControl(request); });
}

/* ---- Overlays ---- */

extern "C" KXPLAY_API int KXPlayUploadPictureFromMemory(KXPlayHandle handle, const char *data, int length)
{
    // length is given explicitly, so the data may contain zero bytes although its type is const
    // char.
    return withInstance(__func__, handle, -1,
                        [&](CPlayInstance &p) { return p.UploadPictureFromMemory(data, length); });
}

extern "C" KXPLAY_API int KXPlayDeletePicture(KXPlayHandle handle, int picture)
{
    return withInstance(__func__, handle, -1, [&](CPlayInstance &p) { return p.DeletePicture(picture); });
}

extern "C" KXPLAY_API int KXPlaySetColor(KXPlayHandle handle, const kx_color *color)
{
    // The line, rectangle, circle and text entries below have no colour argument; the colour is
    // set separately, through this call.
    return withInstance(__func__, handle, -1, [&](CPlayInstance &p) { return p.SetColor(color); });
}

extern "C" KXPLAY_API int KXPlayDrawLine(KXPlayHandle handle, const kx_rect *rects, int count)
{
    // Lines are described by kx_rect as well, one per element. count is taken on trust from the
    // caller and must match the array.
    return withInstance(__func__, handle, -1, [&](CPlayInstance &p) { return p.DrawLine(rects, count); });
}

extern "C" KXPLAY_API int KXPlayDrawRect(KXPlayHandle handle, const kx_rect *rects, int count)
{
    return withInstance(__func__, handle, -1, [&](CPlayInstance &p) { return p.DrawRect(rects, count); });
}

extern "C" KXPLAY_API int KXPlayDrawSolidRect(KXPlayHandle handle, const kx_rect *rects, int count,
                                              float alpha)
{
    // Of the shape entries only this one takes an alpha; KXPlayDrawPicture has one too.
    return withInstance(__func__, handle, -1,
                        [&](CPlayInstance &p) { return p.DrawSolidRect(rects, count, alpha); });
}

extern "C" KXPLAY_API int KXPlayDrawHollowCircle(KXPlayHandle handle, const kx_rect *rects, int count)
{
    return withInstance(__func__, handle, -1,
                        [&](CPlayInstance &p) { return p.DrawHollowCircle(rects, count); });
}

extern "C" KXPLAY_API int KXPlayDrawText(KXPlayHandle handle, const char *text, const kx_rect *rect)
{
    // Takes a single rect, with no count, unlike the shape entries above.
    return withInstance(__func__, handle, -1, [&](CPlayInstance &p) { return p.DrawText(text, rect); });
}

extern "C" KXPLAY_API int KXPlayDrawPicture(KXPlayHandle handle, int picture, const kx_rect *rect,
                                            float alpha)
{
    return withInstance(__func__, handle, -1,
                        [&](CPlayInstance &p) { return p.DrawPicture(picture, rect, alpha); });
}

/* ---- Entries without effect ---- */

extern "C" KXPLAY_API int KXPlayDelPlayWnd(KXPlayHandle)
{
    // The entries in this group leave their parameters unnamed and never look up a handle, so a
    // live handle gets the same answer as a dead one. The constant differs between entries, and
    // callers may act on it, so keep each value as it is.
    return -1;
}
extern "C" KXPLAY_API int KXPlayHardwareStretch(KXPlayHandle, int)
{
    return -1;
}
extern "C" KXPLAY_API int KXPlaySetPlayVolume(int)
{
    return -1;
}
extern "C" KXPLAY_API int KXPlayGetPlayVolume(void)
{
    return -1;
}
extern "C" KXPLAY_API int KXPlaySetMute(bool)
{
    return -1;
}
extern "C" KXPLAY_API int KXPlayGetMute(void)
{
    // 0 rather than -1, which agrees with what KXPlayGetMute_s gives for a dead handle: not muted.
    return 0;
}
extern "C" KXPLAY_API int KXPlaySetPlayVolume_bysoft(KXPlayHandle, int)
{
    return -1;
}
extern "C" KXPLAY_API int KXPlayRegisterDecCallback(KXPlayHandle, KXPlayDecCallback, void *)
{
    return -1;
}
extern "C" KXPLAY_API int KXPlayImageCallback(KXPlayHandle, KXPlayDecCallback, void *)
{
    return -1;
}
extern "C" KXPLAY_API int KXPlaySetRenderEffect(KXPlayHandle, int)
{
    return -1;
}
extern "C" KXPLAY_API int KXPlayGetAudioCaptureInfo(KXPlayHandle, int *, int *)
{
    // The two int pointers are never written, so the caller's variables keep their earlier values.
    return -1;
}
extern "C" KXPLAY_API int KXPlaySetHardWareDecode(KXPlayHandle, bool)
{
    return -1;
}
extern "C" KXPLAY_API int KXPlayFishGetChnNums(KXPlayHandle)
{
    return -1;
}
extern "C" KXPLAY_API int KXPlayRefreshImage(KXPlayHandle)
{
    return -1;
}
extern "C" KXPLAY_API int KXShowWaterMark(KXPlayHandle, bool)
{
    // Reports 0, the usual success value, so callers that check the result carry on normally.
    return 0;
}
extern "C" KXPLAY_API int KXPlayRePaint(KXPlayHandle)
{
    return 0;
}
extern "C" KXPLAY_API int KXPlayNSynchroRePaint(KXPlayHandle)
{
    // Returns 1 where KXPlayRePaint returns 0; code that compares the two results must not assume
    // they match.
    return 1;
}
// Empty bodies, but the names are still exported, so programs that link against them resolve.
extern "C" KXPLAY_API void KXUseWaterMarkDecorder(bool) {}
extern "C" KXPLAY_API void KXPlaySetRenderStatus(KXPlayHandle, int) {}

/* ---- Entries not implemented ---- */

extern "C" KXPLAY_API int KXPlaySetPlayPicSize(KXPlayHandle, int, int)
{
    // From here to the end each entry returns -1 without looking at its arguments, and nothing is
    // logged.
    return -1;
}
extern "C" KXPLAY_API int KXPlayGetNetPlayBufNum(KXPlayHandle)
{
    return -1;
}
extern "C" KXPLAY_API int KXPlayGetPlayWnd(KXPlayHandle, void **)
{
    // The window slot is not touched, so a caller has to check the result before using it.
    return -1;
}
extern "C" KXPLAY_API int KXPlayOpenPlayFileList(KXPlayHandle, const char *, unsigned long)
{
    // KXPlayOpenPlayFileListEx takes the same three arguments and does reach the instance.
    return -1;
}
extern "C" KXPLAY_API int KXPlayGetImageiBpp(KXPlayHandle)
{
    return -1;
}
extern "C" KXPLAY_API int KXPlayGetTotalFrames(KXPlayHandle)
{
    return -1;
}
extern "C" KXPLAY_API int KXPlayGetListFrameNum(KXPlayHandle)
{
    return -1;
}
extern "C" KXPLAY_API int KXPlaySetMicPlayVolume(KXPlayHandle, int)
{
    return -1;
}
extern "C" KXPLAY_API int KXPlayGetMicPlayVolume(KXPlayHandle)
{
    return -1;
}
extern "C" KXPLAY_API int KXPlaySetMicMute(KXPlayHandle, bool)
{
    return -1;
}
extern "C" KXPLAY_API int KXPlayGetMicMute(KXPlayHandle)
{
    return -1;
}
extern "C" KXPLAY_API int KXPlayCapturePictureBuf(KXPlayHandle, unsigned char *, int)
{
    // The caller's buffer is left as it was. KXPlayCapturePictureToBuf, which delivers through a
    // callback, is the entry that reaches the instance.
    return -1;
}
extern "C" KXPLAY_API int KXPlayCapturePictureCallUser(KXPlayHandle, KXPlayCaptureBufCallback, void *)
{
    return -1;
}
extern "C" KXPLAY_API int KXPlayGetLastError(void)
{
    // A constant, not a code for the last failure; causes reported through logFailure are found in
    // the log.
    return -1;
}
extern "C" KXPLAY_API int KXPlayGetCurrentFrameNo(KXPlayHandle)
{
    return -1;
}
