/*
 * Exercises the exported KXPlay functions from the outside: creating and destroying handles,
 * passing calls on to instances, and the settings and hooks that belong to the whole process. A
 * handle is looked up in CPlayHandleTable, and the export then calls the matching virtual slot of
 * the CPlayInstance found there. Tests put their own instances into that table to see which
 * arguments arrive, to block inside a call or to throw from one. The shortage counter, the log,
 * the library types and the GUI dispatcher are shared by the process, so tests that use them set a
 * known state first or put it back afterwards.
 */
#include "kxplay.h"

#include "CPlayHandleTable.h"
#include "CPlayInstance.h"
#include "PlayLib.h"
#include "decoder/CFFmpegDecoder.h"

#include "kxcommon/TimerManager.h"
#include "kxplatform/GuiThread.h"

#include "../support/Eventually.h"
#include "support/PlayLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using kxplay::CPlayHandleTable;
using kxplay::CPlayInstance;
using namespace std::chrono_literals;

// Ends a handle through the export instead of delete, so the table entry goes together with the
// instance, also when a failed ASSERT leaves the test early. unique_ptr skips the deleter for
// null, so a refused creation can be held in a PlayPtr too.
struct PlayDeleter
{
    void operator()(KXPlayInstance_ *handle) const { KXPlayDestroyPlayInstance(handle); }
};
using PlayPtr = std::unique_ptr<KXPlayInstance_, PlayDeleter>;

// Every forwarding export with harmless arguments, and what it answers for a handle that is not live.
struct ApiCall
{
    // Goes into the trace message, as a failing row could not be told from its neighbours by the
    // result alone.
    const char *name;
    // Takes the handle as a parameter so that one table serves null, destroyed, invented and live
    // handles. Results are widened to long long, which lets int codes and 64-bit times be compared
    // in one way.
    std::function<long long(KXPlayHandle)> call;
    // Answered by the export itself, since no instance is found that could be asked.
    long long deadHandleResult;
    long long defaultResult; // what the base instance answers
};

// The two callbacks are empty because the exports need an address to pass on; the tests here never
// expect them to be called.
void drawFun(void *, unsigned, unsigned, void *, unsigned, unsigned) {}
void messageCallback(unsigned, void *) {}

// Builds the rows anew on each call, while the argument objects behind them are static and shared
// by all callers. A new forwarding export needs one row here, and both the dead-handle test and
// the default-answer test then cover it.
std::vector<ApiCall> forwardingCalls()
{
    // These objects are static because the rows run after this function has returned. Static
    // locals need no capture and stay valid, whereas captured references to automatic variables
    // would dangle by then.
    static __osd_info_t osd{};
    // Both arrays have the full KXPLAY_OSD_COUNT entries because GetAllOsdstring is given no
    // length and so cannot be told of a shorter array.
    static __osd_info_t osds[KXPLAY_OSD_COUNT];
    static bool valid[KXPLAY_OSD_COUNT];
    static kx_rect rect{0.1f, 0.1f, 0.5f, 0.5f};
    static kx_color color{1.0f, 0.0f, 0.0f};
    static _FISH_CONTROL_REQ_S_ fish{};
    static AudioTalkConfig_t talk{8000, 16, 1, 0, 0};
    static KXFILE_INFO info{"/tmp/a.avi", nullptr, 0, 0};
    static KXFILE_INFO_EX infoEx{"/tmp/a.mp4", nullptr, 0, nullptr};
    static KXFILE_INFOEx pic{"/tmp/a.mp4", "/tmp/a.png"};
    static KXPlayNewOpenPlayFileListExParam list{};
    static PictureCallbackParam pictureParam{};
    static int user = 0;
    static uint64_t begin = 0, end = 0;
    static record_ex_param stopped{};
    static void *stopped2 = nullptr;
    static int width = 0, height = 0;
    static KXPlayPictureCounts counts{};
    // Unlike the objects above, these callbacks are automatic variables, so the rows that use them
    // capture by value with [=]. They capture nothing themselves, which is what lets them convert
    // to plain function pointers.
    auto levels = [](int, int, void *) {};
    auto dual = [](int, const char *, void *) { return 0; };
    auto convert = [](int, void *) { return 0; };
    auto capture = [](void *, int, uint64_t, void *) {};
    auto captureBuf = [](unsigned char *, unsigned, int, void *) {};
    auto beforeRender = [](void *, void *) { return 0; };
    auto wrapperDraw = [](void *, void *) {};
    // Columns are the name, the call, the answer for a dead handle and the answer of the base
    // instance. The last two differ in one row, GetMute_s: a dead handle gives 0, but the base
    // slot gives -1. That row proves that the two tests take different paths.
    return {
        {"SetNetPlayBufNum", [](KXPlayHandle h) { return KXPlaySetNetPlayBufNum(h, 100); }, -1, -1},
        {"SetPlayWnd", [](KXPlayHandle h) { return KXPlaySetPlayWnd(h, nullptr); }, -1, -1},
        {"StartPlay", [](KXPlayHandle h) { return KXPlayStartPlay(h); }, -1, -1},
        {"StopPlay", [](KXPlayHandle h) { return KXPlayStopPlay(h); }, -1, -1},
        {"InputNetFrame", [](KXPlayHandle h) { return KXPlayInputNetFrame(h, nullptr, 0); }, -1, -1},
        {"SetCushionRange", [](KXPlayHandle h) { return KXPlaySetCushionRange(h, 1, 200); }, -1, -1},
        {"SetCallbackMessage", [](KXPlayHandle h) { return KXPlaySetCallbackMessage(h, &user, 5, &user); },
         -1, -1},
        {"SetCallbackMessageEx",
         [](KXPlayHandle h) { return KXPlaySetCallbackMessageEx(h, &messageCallback, &user); }, -1, -1},
        {"SetCrossDayCallbackMessageEx",
         [](KXPlayHandle h) { return KXPlaySetCrossDayCallbackMessageEx(h, &messageCallback, &user); }, -1,
         -1},
        {"SetPlayMode", [](KXPlayHandle h) { return KXPlaySetPlayMode(h, 1, 0); }, -1, -1},
        {"GetPlayMode", [](KXPlayHandle h) { return KXPlayGetPlayMode(h); }, -1, -1},
        {"GetPlayPicSize", [](KXPlayHandle h) { return KXPlayGetPlayPicSize(h, &width, &height); }, -1, -1},
        {"CapturePicture", [](KXPlayHandle h) { return KXPlayCapturePicture(h, "/tmp/x.png"); }, -1, -1},
        {"CapturePictureToBuf",
         [=](KXPlayHandle h) { return KXPlayCapturePictureToBuf(h, captureBuf, &user, 1); }, -1, -1},
        {"GetCurPlayedTime", [](KXPlayHandle h) { return (long long)KXPlayGetCurPlayedTime(h); }, 0, 0},
        {"SetCurPlayedTime", [](KXPlayHandle h) { return KXPlaySetCurPlayedTime(h, 1000); }, -1, -1},
        {"SetCurPlayedTimeEX", [](KXPlayHandle h) { return KXPlaySetCurPlayedTimeEX(h, 1000); }, -1, -1},
        {"OpenSound", [](KXPlayHandle h) { return KXPlayOpenSound(h); }, -1, -1},
        {"CloseSound", [](KXPlayHandle h) { return KXPlayCloseSound(h); }, -1, -1},
        {"SetPlayVolume_s", [](KXPlayHandle h) { return KXPlaySetPlayVolume_s(h, 50); }, -1, -1},
        {"GetPlayVolume_s", [](KXPlayHandle h) { return KXPlayGetPlayVolume_s(h); }, -1, -1},
        {"SetMute_s", [](KXPlayHandle h) { return KXPlaySetMute_s(h, true); }, -1, -1},
        {"GetMute_s", [](KXPlayHandle h) { return KXPlayGetMute_s(h); }, 0, -1},
        {"OpenPlayFile", [](KXPlayHandle h) { return KXPlayOpenPlayFile(h, "/tmp/a.mp4"); }, -1, -1},
        {"OpenPlayFileListEx", [](KXPlayHandle h) { return KXPlayOpenPlayFileListEx(h, nullptr, 0); }, -1,
         -1},
        {"NewOpenPlayFileListEx", [](KXPlayHandle h) { return KXPlayNewOpenPlayFileListEx(h, &list); }, -1,
         -1},
        {"ClosePlayFile", [](KXPlayHandle h) { return KXPlayClosePlayFile(h); }, -1, -1},
        {"GetPlayFileTimeRange", [](KXPlayHandle h) { return KXPlayGetPlayFileTimeRange(h, &begin, &end); },
         -1, -1},
        {"StartDualTalk", [](KXPlayHandle h) { return KXPlayStartDualTalk(h, &talk); }, -1, -1},
        {"StopDualTalk", [](KXPlayHandle h) { return KXPlayStopDualTalk(h); }, -1, -1},
        {"RegisterSetDualCallback",
         [=](KXPlayHandle h) { return KXPlayRegisterSetDualCallback(h, dual, &user); }, -1, -1},
        {"AddSyncPlayInstance", [](KXPlayHandle h) { return KXPlayAddSyncPlayInstance(h, h); }, -1, -1},
        {"DelSyncPlayInstance", [](KXPlayHandle h) { return KXPlayDelSyncPlayInstance(h, h); }, -1, -1},
        {"SetOsdString", [](KXPlayHandle h) { return KXPlaySetOsdString(h, 0, &osd); }, -1, -1},
        {"RemoveOsdstring", [](KXPlayHandle h) { return KXPlayRemoveOsdstring(h, 0); }, -1, -1},
        {"GetAllOsdstring", [](KXPlayHandle h) { return KXPlayGetAllOsdstring(h, osds, valid); }, -1, -1},
        {"RegisterDrawFun", [](KXPlayHandle h) { return KXPlayRegisterDrawFun(h, &drawFun, &user); }, -1, -1},
        {"RegisterDrawFun_s",
         [](KXPlayHandle h) { return KXPlayRegisterDrawFun_s(h, &drawFun, &user, &user); }, -1, -1},
        {"AdjustViewArea", [](KXPlayHandle h) { return KXPlayAdjustViewArea(h, 0, 100, 0, 100); }, -1, -1},
        {"StartlocalrecordFile", [](KXPlayHandle h) { return KXPlayStartlocalrecordFile(h, &info); }, -1, -1},
        {"StartlocalrecordFileEx", [](KXPlayHandle h) { return KXPlayStartlocalrecordFileEx(h, &infoEx); },
         -1, -1},
        {"Startlocalrecord", [](KXPlayHandle h) { return KXPlayStartlocalrecord(h, "/tmp/a.avi", 0, 0); }, -1,
         -1},
        {"CreatePicbylocalFile", [](KXPlayHandle h) { return KXPlayCreatePicbylocalFile(h, &pic); }, -1, -1},
        {"Stoplocalrecord", [](KXPlayHandle h) { return KXPlayStoplocalrecord(h, &stopped, &stopped2); }, -1,
         -1},
        {"SwitchRecordFile", [](KXPlayHandle h) { return KXPlaySwitchRecordFile(h, "/tmp/b.avi", 0); }, -1,
         -1},
        {"GetPosImage", [](KXPlayHandle h) { return KXPlayGetPosImage(h, 1, 2); }, -1, -1},
        {"ConvertFileStart",
         [=](KXPlayHandle h) { return KXPlayConvertFileStart(h, "a.mp4", "b.avi", &user, convert); }, -1, -1},
        {"264ToAviStart",
         [=](KXPlayHandle h) { return KXPlay264ToAviStart(h, "a.mp4", "b.avi", &user, convert); }, -1, -1},
        {"ConvertFileStop", [](KXPlayHandle h) { return KXPlayConvertFileStop(h); }, -1, -1},
        {"264ToAviStop", [](KXPlayHandle h) { return KXPlay264ToAviStop(h); }, -1, -1},
        {"SetCapturePictureCallback",
         [=](KXPlayHandle h) { return KXPlaySetCapturePictureCallback(h, 1, capture, &user); }, -1, -1},
        {"GetFrameRate", [](KXPlayHandle h) { return KXPlayGetFrameRate(h, true); }, -1, -1},
        {"GetBitRate", [](KXPlayHandle h) { return KXPlayGetBitRate(h, false); }, -1, -1},
        {"GetPictureCounts", [](KXPlayHandle h) { return KXPlayGetPictureCounts(h, &counts); }, -1, -1},
        {"FishSetMode", [](KXPlayHandle h) { return KXPlayFishSetMode(h, KXFISHEYE_CEILING_DISC); }, -1, -1},
        {"FishControl", [](KXPlayHandle h) { return KXPlayFishControl(h, &fish); }, -1, -1},
        {"ClearFrameBuffer", [](KXPlayHandle h) { return KXPlayClearFrameBuffer(h); }, -1, -1},
        {"ClearTime", [](KXPlayHandle h) { return KXPlayClearTime(h); }, -1, -1},
        {"RegisterBeforeRenderCallback",
         [=](KXPlayHandle h) { return KXPlayRegisterBeforeRenderCallback(h, beforeRender, &user); }, -1, -1},
        {"WindowInZoomStatus", [](KXPlayHandle h) { return KXPlayWindowInZoomStatus(h); }, 0, 0},
        {"GetKeyFrameCount", [](KXPlayHandle h) { return KXPlayGetKeyFrameCount(h); }, 0, 0},
        {"SeekByKeyFrameIndex", [](KXPlayHandle h) { return KXPlaySeekByKeyFrameIndex(h, 3); }, -1, -1},
        {"RegisterSdkwrapperDrawCallback",
         [=](KXPlayHandle h) { return KXPlayRegisterSdkwrapperDrawCallback(h, wrapperDraw, &user); }, -1, -1},
        {"UploadPictureFromMemory", [](KXPlayHandle h) { return KXPlayUploadPictureFromMemory(h, "x", 1); },
         -1, -1},
        {"DeletePicture", [](KXPlayHandle h) { return KXPlayDeletePicture(h, 1); }, -1, -1},
        {"SetColor", [](KXPlayHandle h) { return KXPlaySetColor(h, &color); }, -1, -1},
        {"DrawLine", [](KXPlayHandle h) { return KXPlayDrawLine(h, &rect, 1); }, -1, -1},
        {"DrawRect", [](KXPlayHandle h) { return KXPlayDrawRect(h, &rect, 1); }, -1, -1},
        {"DrawSolidRect", [](KXPlayHandle h) { return KXPlayDrawSolidRect(h, &rect, 1, 0.5f); }, -1, -1},
        {"DrawHollowCircle", [](KXPlayHandle h) { return KXPlayDrawHollowCircle(h, &rect, 1); }, -1, -1},
        {"DrawText", [](KXPlayHandle h) { return KXPlayDrawText(h, "text", &rect); }, -1, -1},
        {"DrawPicture", [](KXPlayHandle h) { return KXPlayDrawPicture(h, 1, &rect, 1.0f); }, -1, -1},
        {"RegisterPictureCallback",
         [](KXPlayHandle h) { return KXPlayRegisterPictureCallback(h, &pictureParam); }, -1, -1},
        {"RegisterSetAudioDbCallback",
         [=](KXPlayHandle h) { return KXPlayRegisterSetAudioDbCallback(h, levels, &user); }, -1, -1},
    };
}

// An instance of no kind that overrides nothing: what every slot answers by default.
class CBareInstance : public CPlayInstance
{
};

// Creates one instance per accepted number and checks that the table returns an instance that
// reports the same number. Refused numbers must give a null handle.
TEST(PlayApi, CreatesEveryKnownKindAndNothingElse)
{
    struct Case
    {
        unsigned kind;
        bool created;
    };
    // 5 is refused although 4 and 6 are accepted, so a plain upper limit would not pass. UINT_MAX
    // turned into an int is -1, which is what an instance without a kind reports, and it must be
    // refused as well.
    const Case cases[] = {{0, true}, {1, true}, {2, true},  {3, true},  {4, true},    {5, false},
                          {6, true}, {7, true}, {8, false}, {9, false}, {100, false}, {UINT_MAX, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        PlayPtr play(KXPlayCreatePlayInstance(c.kind));
        ASSERT_EQ(play != nullptr, c.created);
        if (!c.created)
            continue;
        // This shared reference keeps the instance alive while it is held. It is declared after
        // play and therefore released before it, so the destroy at the end of the pass is not held
        // up by the test's own reference.
        std::shared_ptr<CPlayInstance> instance = CPlayHandleTable::find(play.get());
        ASSERT_TRUE(instance);
        EXPECT_EQ(instance->instanceKind(), int(c.kind));
        // No kind takes these two slots.
        EXPECT_EQ(KXPlayGetPosImage(play.get(), 1, 2), -1);
        EXPECT_EQ(KXPlayWindowInZoomStatus(play.get()), 0);
    }
}

// Runs the whole table for three handles that have no instance behind them. The exports must find
// this out by lookup, because reading through any of these pointers would be invalid.
TEST(PlayApi, HandlesThatAreNotLiveGetTheFailureValue)
{
    PlayPtr live(KXPlayCreatePlayInstance(KXPLAY_KIND_NET_STREAM));
    ASSERT_TRUE(live);
    // Kept as a bare handle, not a PlayPtr, because the test needs its value after the destroy.
    KXPlayHandle destroyed = KXPlayCreatePlayInstance(KXPLAY_KIND_NET_STREAM);
    ASSERT_NE(destroyed, nullptr);
    ASSERT_EQ(KXPlayDestroyPlayInstance(destroyed), 0);
    // An address the library did not hand out. It is neither null nor a former handle, so a check
    // for those two cases alone would not catch it.
    const KXPlayHandle invented = reinterpret_cast<KXPlayHandle>(uintptr_t(0x7fff12345678));

    const struct
    {
        const char *why;
        KXPlayHandle handle;
    } handles[] = {{"null", nullptr}, {"destroyed", destroyed}, {"never made", invented}};
    for (const auto &h : handles) {
        for (const ApiCall &call : forwardingCalls()) {
            SCOPED_TRACE(std::string(h.why) + " handle, " + call.name);
            EXPECT_EQ(call.call(h.handle), call.deadHandleResult);
        }
        // Neither call has a result to compare here; coming back from it with a dead handle is the
        // check.
        KXPlayRenderActualProportion(h.handle, 1);
        KXPlaySetZoomCallback(h.handle, nullptr);
        // Destroy stands outside the table because it answers 0 for a dead handle, where most of
        // the forwarding calls answer -1.
        EXPECT_EQ(KXPlayDestroyPlayInstance(h.handle), 0);
    }
}

// Uses a live handle whose instance overrides nothing, so the lookup succeeds and the answer comes
// from the base class slot. add() takes over the unique_ptr, and play then ends the instance
// through its handle.
TEST(PlayApi, EverySlotAnswersItsDefault)
{
    PlayPtr play(CPlayHandleTable::add(std::make_unique<CBareInstance>()));
    ASSERT_TRUE(play);
    EXPECT_EQ(CPlayHandleTable::find(play.get())->instanceKind(), -1);
    for (const ApiCall &call : forwardingCalls()) {
        SCOPED_TRACE(call.name);
        EXPECT_EQ(call.call(play.get()), call.defaultResult);
    }
}

// Compares a live handle with null to show that these exports answer the same either way and do
// not depend on an instance.
TEST(PlayApi, EntriesWithoutEffectAnswerTheirFixedValue)
{
    PlayPtr play(KXPlayCreatePlayInstance(KXPLAY_KIND_NET_STREAM));
    ASSERT_TRUE(play);
    // The cast gives both list elements the same type; a bare nullptr would have a type of its own
    // and the loop's list could not be deduced.
    for (KXPlayHandle h : {play.get(), KXPlayHandle(nullptr)}) {
        SCOPED_TRACE(h ? "live handle" : "null handle");
        // The exports are called while this array is being filled, once per handle, and the loop
        // below merely compares the stored results. Entries such as SetPlayVolume and GetLastError
        // take no handle, so they simply run twice with the same arguments.
        const struct
        {
            const char *name;
            int result;
            int expected;
        } cases[] = {
            {"DelPlayWnd", KXPlayDelPlayWnd(h), -1},
            {"HardwareStretch", KXPlayHardwareStretch(h, 1), -1},
            {"SetPlayVolume", KXPlaySetPlayVolume(50), -1},
            {"GetPlayVolume", KXPlayGetPlayVolume(), -1},
            {"SetMute", KXPlaySetMute(true), -1},
            {"SetPlayVolume_bysoft", KXPlaySetPlayVolume_bysoft(h, 50), -1},
            {"RegisterDecCallback", KXPlayRegisterDecCallback(h, nullptr, nullptr), -1},
            {"ImageCallback", KXPlayImageCallback(h, nullptr, nullptr), -1},
            {"SetRenderEffect", KXPlaySetRenderEffect(h, 1), -1},
            {"GetAudioCaptureInfo", KXPlayGetAudioCaptureInfo(h, nullptr, nullptr), -1},
            {"SetHardWareDecode", KXPlaySetHardWareDecode(h, true), -1},
            {"FishGetChnNums", KXPlayFishGetChnNums(h), -1},
            {"RefreshImage", KXPlayRefreshImage(h), -1},
            {"GetMute", KXPlayGetMute(), 0},
            {"ShowWaterMark", KXShowWaterMark(h, true), 0},
            {"RePaint", KXPlayRePaint(h), 0},
            {"NSynchroRePaint", KXPlayNSynchroRePaint(h), 1},
            {"SetPlayPicSize", KXPlaySetPlayPicSize(h, 1, 1), -1},
            {"GetNetPlayBufNum", KXPlayGetNetPlayBufNum(h), -1},
            {"GetPlayWnd", KXPlayGetPlayWnd(h, nullptr), -1},
            {"OpenPlayFileList", KXPlayOpenPlayFileList(h, nullptr, 0), -1},
            {"GetImageiBpp", KXPlayGetImageiBpp(h), -1},
            {"GetTotalFrames", KXPlayGetTotalFrames(h), -1},
            {"GetListFrameNum", KXPlayGetListFrameNum(h), -1},
            {"SetMicPlayVolume", KXPlaySetMicPlayVolume(h, 1), -1},
            {"GetMicPlayVolume", KXPlayGetMicPlayVolume(h), -1},
            {"SetMicMute", KXPlaySetMicMute(h, true), -1},
            {"GetMicMute", KXPlayGetMicMute(h), -1},
            {"CapturePictureBuf", KXPlayCapturePictureBuf(h, nullptr, 0), -1},
            {"CapturePictureCallUser", KXPlayCapturePictureCallUser(h, nullptr, nullptr), -1},
            {"GetLastError", KXPlayGetLastError(), -1},
            {"GetCurrentFrameNo", KXPlayGetCurrentFrameNo(h), -1},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.result, c.expected);
        }
        // Called for both handles just to see that they return; nothing they might answer is
        // looked at.
        KXUseWaterMarkDecorder(true);
        KXPlaySetRenderStatus(h, 1);
    }
}

// Records what reaches each slot, so the export's own argument rules can be checked.
class CRecordingInstance : public CPlayInstance
{
public:
    // Keeps a reference to the log, which must outlive the instance: destroying the handle calls
    // StopPlay, and that still writes an entry.
    explicit CRecordingInstance(std::vector<std::string> &log, bool *destroyed = nullptr)
        : m_log(log), m_destroyed(destroyed)
    {
        // Assigned in the body because kind is a member of the base class, which this
        // constructor's initialiser list cannot name.
        kind = 2;
    }
    // Reports through memory owned by the test, since the object itself can no longer be asked
    // once it has been freed.
    ~CRecordingInstance() override
    {
        if (m_destroyed)
            *m_destroyed = true;
    }

    // The instance last passed to AddSyncPlayInstance; it is not owned and serves just for
    // comparing addresses.
    CPlayInstance *syncMember = nullptr;
    // A copy of the block, because the one built by Startlocalrecord belongs to the export and
    // need not exist after the call.
    KXFILE_INFO recordInfo{};
    // Chosen by the test and handed out unchanged by GetMute_s.
    signed char muteByte = 0;

    int StopPlay() override { return note("StopPlay()", 0); }
    // Notes whether a frame was given and not its address, so the expected text stays the same
    // from run to run. A null frame with size 0 must arrive here too and not be stopped on the
    // way.
    int InputNetFrame(__KX_FRAME_S__ *frame, int size) override
    {
        return note(
            "InputNetFrame(" + std::string(frame ? "frame" : "null") + "," + std::to_string(size) + ")", 0);
    }
    // Answers 7, which is neither a success code nor the default -1, so a 7 from the export must
    // have come from this slot.
    int GetPosImage(int a, int b, int c) override
    {
        return note(
            "GetPosImage(" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + ")", 7);
    }
    // The slot's order is callback, user, value, while the export takes the value first. Writing
    // the parts out separately makes a mix-up visible in the log.
    int SetCapturePictureCallback(CapturePictureCallback callback, void *user, int value) override
    {
        return note(std::string("SetCapturePictureCallback(") + (callback ? "cb" : "null") + "," +
                        (user ? "user" : "null") + "," + std::to_string(value) + ")",
                    0);
    }
    // Returns -4 to show that an error code other than -1 reaches the caller unchanged. The path
    // is turned into a string without a check, so tests must pass one.
    int OpenPlayFile(const char *path, const char *second) override
    {
        return note("OpenPlayFile(" + std::string(path) + "," + (second ? second : "null") + ")", -4);
    }
    int RegisterDrawFun(DrawFun, void *user, void *third) override
    {
        return note(std::string("RegisterDrawFun(") + (user ? "user" : "null") + "," +
                        (third ? "third" : "null") + ")",
                    0);
    }
    // Reads through info at once, which relies on the export having refused a null block before
    // this point.
    int StartlocalrecordFile(KXFILE_INFO *info) override
    {
        recordInfo = *info;
        return note("StartlocalrecordFile", 0);
    }
    // Begin and end get clearly different values. The end has a different value in each of its
    // eight bytes, so a cut to 32 bits or a swapped half would show.
    int StopLocalRecord(uint64_t &begin, uint64_t &end) override
    {
        begin = 1111;
        end = 0x0123456789ABCDEFull;
        return note("StopLocalRecord", 0);
    }
    // The incoming values are turned into text before they are overwritten; the other order would
    // log 5,6 and hide what the export passed in.
    int GetPlayFileTimeRange(uint64_t &begin, uint64_t &end) override
    {
        const std::string seen = std::to_string(begin) + "," + std::to_string(end);
        begin = 5;
        end = 6;
        return note("GetPlayFileTimeRange(" + seen + ")", 0);
    }
    // Calls note() for the log entry alone and returns the byte separately, because the signed
    // char type is the point of the mute test.
    signed char GetMute_s() override
    {
        note("GetMute_s", 0);
        return muteByte;
    }
    int SetMute_s(bool mute) override
    {
        return note(std::string("SetMute_s(") + (mute ? "true" : "false") + ")", 0);
    }
    int RegisterSetAudioDbCallback(AudioLevelCallback, void *) override
    {
        return note("RegisterSetAudioDbCallback", 0);
    }
    int SetZoomCallback(const KXPlayZoomCallbackParam *) override { return note("SetZoomCallback", 0); }
    int StartlocalrecordFileEx(KXFILE_INFO_EX *) override { return note("StartlocalrecordFileEx", 0); }
    int CreatePicbylocalFile(const KXFILE_INFOEx *) override { return note("CreatePicbylocalFile", 0); }
    // Takes the record by reference, so there is no null to pass; the export has to turn a missing
    // record away itself.
    int SetOsdString(int index, const __osd_info_t &info) override
    {
        return note("SetOsdString(" + std::to_string(index) + "," + info.Text + ")", 0);
    }
    // Receives an instance and not a handle: the export has already looked the second handle up.
    int AddSyncPlayInstance(CPlayInstance *member) override
    {
        syncMember = member;
        return note("AddSyncPlayInstance", 0);
    }
    int RenderActualProportion(int mode) override
    {
        return note("RenderActualProportion(" + std::to_string(mode) + ")", 0);
    }
    int PlayConvertFileStart(const char *source, const char *target, void *, ConvertCallback) override
    {
        return note("PlayConvertFileStart(" + std::string(source) + "," + target + ")", 0);
    }
    // The time needs more than 32 bits, so a narrower type anywhere on the way back would change
    // it.
    uint64_t GetCurPlayedTime() override
    {
        note("GetCurPlayedTime", 0);
        return 1700000000123456ull;
    }

private:
    // Appends the text and passes the result through, which lets a slot log and answer in one
    // expression. There is no lock, so a recording instance must be called from one thread at a
    // time.
    int note(const std::string &what, int result)
    {
        m_log.push_back(what);
        return result;
    }
    std::vector<std::string> &m_log;
    // Null when the test does not ask to be told about the destruction.
    bool *m_destroyed;
};

// Puts one recording instance behind a real handle for each test, so calls take the same way
// through the table as any other instance's.
class PlayApiForwarding : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto instance = std::make_unique<CRecordingInstance>(log);
        // The raw pointer is taken before the move, after which the unique_ptr is empty. It stays
        // valid for as long as play holds the live handle.
        recorder = instance.get();
        play.reset(CPlayHandleTable::add(std::move(instance)));
    }

    // Must stay declared before play. Members are destroyed in reverse order, and the destroy made
    // by play still logs StopPlay() into this vector.
    std::vector<std::string> log;
    CRecordingInstance *recorder = nullptr;
    PlayPtr play;
};

// Checks, row by row, both what an export answers and what the slot was given. A row that expects
// -1 and an empty log is one the export must refuse on its own, without bothering the instance.
TEST_F(PlayApiForwarding, ExportsShapeArgumentsAsTheSlotsTakeThem)
{
    static int user;
    static __osd_info_t osd{};
    std::strcpy(osd.Text, "cam 1");
    auto capture = [](void *, int, uint64_t, void *) {};
    auto levels = [](int, int, void *) {};
    auto convert = [](int, void *) { return 0; };
    const KXPlayZoomCallbackParam zoom{nullptr, &user};
    KXFILE_INFO_EX infoEx{};
    KXFILE_INFOEx pic{};
    struct Case
    {
        const char *why;
        std::function<long long()> call;
        long long result;
        // The exact log entries the call must leave, in order; an empty list means that no slot
        // may be reached.
        std::vector<std::string> reached;
    };
    const KXPlayHandle h = play.get();
    // Two sorts of row are mixed here. In the first the arguments are reshaped: GetPosImage(h, 4,
    // 9) must be logged as (4,0,9) and bring back the slot's 7. In the second a required block,
    // function or user pointer is missing.
    const Case cases[] = {
        {"GetPosImage puts 0 in the middle",
         [&] { return KXPlayGetPosImage(h, 4, 9); },
         7,
         {"GetPosImage(4,0,9)"}},
        {"capture callback arguments are reordered",
         [&] { return KXPlaySetCapturePictureCallback(h, 3, capture, &user); },
         0,
         {"SetCapturePictureCallback(cb,user,3)"}},
        {"OpenPlayFile passes no second string",
         [&] { return KXPlayOpenPlayFile(h, "/tmp/f.mp4"); },
         -4,
         {"OpenPlayFile(/tmp/f.mp4,null)"}},
        {"RegisterDrawFun passes no third value",
         [&] { return KXPlayRegisterDrawFun(h, &drawFun, &user); },
         0,
         {"RegisterDrawFun(user,null)"}},
        {"RegisterDrawFun_s passes the third value",
         [&] { return KXPlayRegisterDrawFun_s(h, &drawFun, &user, &user); },
         0,
         {"RegisterDrawFun(user,third)"}},
        {"end-of-stream marker goes through",
         [&] { return KXPlayInputNetFrame(h, nullptr, 0); },
         0,
         {"InputNetFrame(null,0)"}},
        {"a true mute arrives as true", [&] { return KXPlaySetMute_s(h, true); }, 0, {"SetMute_s(true)"}},
        {"both conversion names reach one slot",
         [&] {
             return KXPlayConvertFileStart(h, "a.mp4", "b.avi", &user, convert) +
                    KXPlay264ToAviStart(h, "c.mp4", "d.avi", &user, convert);
         },
         0,
         {"PlayConvertFileStart(a.mp4,b.avi)", "PlayConvertFileStart(c.mp4,d.avi)"}},
        {"OSD record reaches the slot",
         [&] { return KXPlaySetOsdString(h, 35, &osd); },
         0,
         {"SetOsdString(35,cam 1)"}},
        {"OSD without a record is refused here", [&] { return KXPlaySetOsdString(h, 0, nullptr); }, -1, {}},
        {"record block NULL is refused here", [&] { return KXPlayStartlocalrecordFile(h, nullptr); }, -1, {}},
        {"record block Ex NULL is refused here",
         [&] { return KXPlayStartlocalrecordFileEx(h, nullptr); },
         -1,
         {}},
        {"record block Ex reaches the slot",
         [&] { return KXPlayStartlocalrecordFileEx(h, &infoEx); },
         0,
         {"StartlocalrecordFileEx"}},
        {"picture block NULL is refused here",
         [&] { return KXPlayCreatePicbylocalFile(h, nullptr); },
         -1,
         {}},
        {"picture block reaches the slot",
         [&] { return KXPlayCreatePicbylocalFile(h, &pic); },
         0,
         {"CreatePicbylocalFile"}},
        {"level callback needs a function",
         [&] { return KXPlayRegisterSetAudioDbCallback(h, nullptr, &user); },
         -1,
         {}},
        {"level callback needs user data",
         [&] { return KXPlayRegisterSetAudioDbCallback(h, levels, nullptr); },
         -1,
         {}},
        {"level callback with both",
         [&] { return KXPlayRegisterSetAudioDbCallback(h, levels, &user); },
         0,
         {"RegisterSetAudioDbCallback"}},
        {"zoom NULL does nothing",
         [&] {
             // The 0 returned here is the lambda's own, so the proof that the null block went
             // nowhere is the empty log.
             KXPlaySetZoomCallback(h, nullptr);
             return 0;
         },
         0,
         {}},
        {"zoom block reaches the slot",
         [&] {
             KXPlaySetZoomCallback(h, &zoom);
             return 0;
         },
         0,
         {"SetZoomCallback"}},
        {"proportion reaches the slot, result dropped",
         [&] {
             // The slot's answer cannot be seen by the caller, so this row depends on the log
             // entry with the mode in it.
             KXPlayRenderActualProportion(h, 3);
             return 0;
         },
         0,
         {"RenderActualProportion(3)"}},
        {"64-bit time comes back whole",
         [&] { return (long long)KXPlayGetCurPlayedTime(h); },
         1700000000123456ll,
         {"GetCurPlayedTime"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Cleared before each row so that entries of earlier rows cannot satisfy or spoil this
        // one.
        log.clear();
        EXPECT_EQ(c.call(), c.result);
        EXPECT_EQ(log, c.reached);
    }
}

// The short form takes a path and two numbers and must turn them into a full KXFILE_INFO. 5 has to
// land in Value and 1 in RecordAtOutput, while PictureName, which the caller cannot give, has to
// be null and not leftover memory.
TEST_F(PlayApiForwarding, StartlocalrecordBuildsAZeroedBlock)
{
    EXPECT_EQ(KXPlayStartlocalrecord(play.get(), "/tmp/rec.avi", 5, 1), 0);
    EXPECT_STREQ(recorder->recordInfo.Path, "/tmp/rec.avi");
    EXPECT_EQ(recorder->recordInfo.PictureName, nullptr);
    EXPECT_EQ(recorder->recordInfo.Value, 5);
    EXPECT_EQ(recorder->recordInfo.RecordAtOutput, 1);
}

// Two outputs receive the slot's times: BeginTime of the first block gets 1111, and the storage of
// the second pointer gets the 64-bit end. The block starts as 77 and 88 so that an untouched field
// can be told from a written one.
TEST_F(PlayApiForwarding, StoplocalrecordCopiesBeginAndEndOut)
{
    record_ex_param out{77, 88};
    void *out2 = nullptr;
    EXPECT_EQ(KXPlayStoplocalrecord(play.get(), &out, &out2), 0);
    EXPECT_EQ(out.BeginTime, 1111u);
    EXPECT_EQ(out.EndTime, 88u) << "only the first word of the block is the player's";
    uint64_t end = 0;
    // The end time was written as raw bits into a void * variable, so its bytes are copied out;
    // the pointer is never followed.
    std::memcpy(&end, &out2, sizeof end);
    EXPECT_EQ(end, 0x0123456789ABCDEFull);
    // Both outputs may be left out, and the stop itself still succeeds.
    EXPECT_EQ(KXPlayStoplocalrecord(play.get(), nullptr, nullptr), 0);
}

// The variables start as 77 and 88, yet the slot must see 0 and 0. A slot that leaves its outputs
// alone therefore cannot hand the caller's old values back as times.
TEST_F(PlayApiForwarding, TimeRangeOutputsStartAtZero)
{
    uint64_t begin = 77, end = 88;
    EXPECT_EQ(KXPlayGetPlayFileTimeRange(play.get(), &begin, &end), 0);
    EXPECT_EQ(log.back(), "GetPlayFileTimeRange(0,0)");
    EXPECT_EQ(begin, 5u);
    EXPECT_EQ(end, 6u);
    // Null outputs are accepted, so the export must give the slot's references something else to
    // refer to.
    EXPECT_EQ(KXPlayGetPlayFileTimeRange(play.get(), nullptr, nullptr), 0);
}

// The slot returns a signed char and the export an int. A byte of -1 must come back as -1; going
// through an unsigned type would make it 255.
TEST_F(PlayApiForwarding, MuteByteIsSignExtended)
{
    for (signed char byte : {(signed char)-1, (signed char)0, (signed char)1}) {
        recorder->muteByte = byte;
        EXPECT_EQ(KXPlayGetMute_s(play.get()), int(byte));
    }
}

// The handle to be added is looked up just like the first one. A live member arrives as its
// instance, and a dead or null one is refused before the slot is reached.
TEST_F(PlayApiForwarding, SyncMembersMustBeLive)
{
    PlayPtr member(KXPlayCreatePlayInstance(KXPLAY_KIND_LOCAL_FILE));
    ASSERT_TRUE(member);
    EXPECT_EQ(KXPlayAddSyncPlayInstance(play.get(), member.get()), 0);
    // Compares with the instance in the table, since the handle passed to the export is not what
    // the slot should receive.
    EXPECT_EQ(recorder->syncMember, CPlayHandleTable::find(member.get()).get());

    recorder->syncMember = nullptr;
    log.clear();
    // release() gives up ownership but keeps the value, so the next line makes the one destroy and
    // the dead handle can still be tried.
    KXPlayHandle gone = member.release();
    KXPlayDestroyPlayInstance(gone);
    EXPECT_EQ(KXPlayAddSyncPlayInstance(play.get(), gone), -1);
    EXPECT_EQ(KXPlayAddSyncPlayInstance(play.get(), nullptr), -1);
    // The log was emptied after the successful add, so an entry here would mean that a refused
    // member got through.
    EXPECT_TRUE(log.empty());
}

// Destroying must call StopPlay once, free the instance and leave the handle dead. With no other
// call in progress, the instance is already gone when the export returns.
TEST(PlayApi, DestroyStopsTheInstanceAndFreesIt)
{
    std::vector<std::string> log;
    bool destroyed = false;
    KXPlayHandle handle = CPlayHandleTable::add(std::make_unique<CRecordingInstance>(log, &destroyed));
    EXPECT_EQ(KXPlayDestroyPlayInstance(handle), 0);
    EXPECT_EQ(log, std::vector<std::string>{"StopPlay()"});
    EXPECT_TRUE(destroyed);
    // The slot would answer 7; -1 shows that the lookup no longer finds it.
    EXPECT_EQ(KXPlayGetPosImage(handle, 1, 2), -1);
    EXPECT_EQ(KXPlayDestroyPlayInstance(handle), 0) << "a second destroy is harmless";
    // Still one entry: the second destroy must not stop anything again.
    EXPECT_EQ(log.size(), 1u);
}

// A caller may hold on to an old handle after destroying it. If the next instance got the same
// value, calls meant for the old one would silently work on the new one.
TEST(PlayApi, HandlesAreNeverReused)
{
    KXPlayHandle first = KXPlayCreatePlayInstance(KXPLAY_KIND_NET_STREAM);
    ASSERT_NE(first, nullptr);
    KXPlayDestroyPlayInstance(first);
    PlayPtr second(KXPlayCreatePlayInstance(KXPLAY_KIND_NET_STREAM));
    ASSERT_TRUE(second);
    EXPECT_NE(second.get(), first);
    EXPECT_FALSE(CPlayHandleTable::find(first));
}

// A slot that waits inside the call until the test lets it go.
class CBlockingInstance : public CPlayInstance
{
public:
    // The flag is atomic because the destructor can run on the calling thread while the test's
    // thread reads it.
    explicit CBlockingInstance(std::atomic<bool> &destroyed) : m_destroyed(destroyed) {}
    ~CBlockingInstance() override { m_destroyed = true; }

    // Announces that it is inside, then sleeps until release() is called. The wait gives up the
    // lock, which lets waitInside() and release() take it, and the predicate means that a release
    // coming early is not lost. The 42 marks an answer that came from this slot.
    int StartPlay() override
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_inside = true;
        m_cond.notify_all();
        m_cond.wait(lock, [this] { return m_release; });
        return 42;
    }
    // Waits until StartPlay has been entered, for at most five seconds, so a call that does not
    // get there cannot hang the test run.
    void waitInside()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_cond.wait_for(lock, 5s, [this] { return m_inside; });
    }
    // Notifies while still holding the lock. The sleeping call has to take that lock before it can
    // return, so the instance cannot be freed while notify_all() is still using its condition
    // variable.
    void release()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_release = true;
        m_cond.notify_all();
    }

private:
    std::atomic<bool> &m_destroyed;
    std::mutex m_lock;
    std::condition_variable m_cond;
    bool m_inside = false;
    bool m_release = false;
};

// Holds one thread inside StartPlay while another destroys the handle. The destroy must return
// without waiting, since the call is released only later by the same thread, and the instance must
// live until that call ends.
TEST(PlayApi, DestroyDuringACallFreesTheInstanceAfterTheCall)
{
    std::atomic<bool> destroyed{false};
    auto instance = std::make_unique<CBlockingInstance>(destroyed);
    // Taken before the move; it may be used until release(), after which the calling thread can
    // free the instance.
    CBlockingInstance *blocking = instance.get();
    KXPlayHandle handle = CPlayHandleTable::add(std::move(instance));

    std::atomic<int> result{0};
    std::thread caller([&] { result = KXPlayStartPlay(handle); });
    // Without this wait the destroy could come before the call has found its instance, and
    // StartPlay would then answer -1 and not 42.
    blocking->waitInside();

    EXPECT_EQ(KXPlayDestroyPlayInstance(handle), 0);
    EXPECT_FALSE(destroyed) << "the instance must outlive the call in progress";
    EXPECT_EQ(KXPlayStartPlay(handle), -1) << "the handle is dead at once";

    blocking->release();
    // The join comes before both checks because the last reference is dropped on that thread when
    // its call ends.
    caller.join();
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(destroyed);
}

// Throws in three ways: an exception with a text, a plain int that no std::exception handler would
// catch, and a failure during the stop made by the destroy.
class CThrowingInstance : public CPlayInstance
{
public:
    int StartPlay() override { throw std::runtime_error("decoder exploded"); }
    uint64_t GetCurPlayedTime() override { throw 7; }
    int StopPlay() override { throw std::bad_alloc(); }
};

// Exceptions must not leave the exports. The caller gets the function's usual failure value, -1
// for StartPlay and 0 for the time, and the reason goes to the log file and not to the terminal.
TEST(PlayApi, ExceptionsBecomeTheFailureValue)
{
    KXPlayHandle handle = CPlayHandleTable::add(std::make_unique<CThrowingInstance>());
    PlayLogCapture playLog;
    ASSERT_TRUE(playLog.opened());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(KXPlayStartPlay(handle), -1);
    EXPECT_EQ(KXPlayGetCurPlayedTime(handle), 0u);
    // StopPlay throws here, yet the destroy must still answer 0 and remove the entry.
    EXPECT_EQ(KXPlayDestroyPlayInstance(handle), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the terminal sees nothing";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the terminal sees nothing";
    const std::string out = playLog.text();
    EXPECT_NE(out.find("===tarvo [KXPlayStartPlay] failed: decoder exploded"), std::string::npos) << out;
    EXPECT_NE(out.find("[KXPlayGetCurPlayedTime] failed: unknown exception"), std::string::npos) << out;
    EXPECT_FALSE(CPlayHandleTable::find(handle)) << "a failing stop still frees the handle";
}

// One log line is expected in total. The call on the null handle writes none, the first throwing
// StartPlay writes one, and after the close neither the second StartPlay nor the throwing StopPlay
// adds anything.
TEST(PlayApi, LogOpensAndClosesOnRequest)
{
    EXPECT_EQ(KXPlayInitLog("/nonexistent-folder/kxplay.log"), -1);
    std::string kept;
    {
        PlayLogCapture playLog;
        ASSERT_TRUE(playLog.opened());
        EXPECT_EQ(KXPlayStartPlay(nullptr), -1);
        KXPlayHandle handle = CPlayHandleTable::add(std::make_unique<CThrowingInstance>());
        EXPECT_EQ(KXPlayStartPlay(handle), -1);
        EXPECT_EQ(KXPlayInitLog(""), 0) << "an empty path closes the log";
        EXPECT_EQ(KXPlayStartPlay(handle), -1);
        EXPECT_EQ(KXPlayDestroyPlayInstance(handle), 0);
        // Copied into a string declared outside the block, so the checks can run after the capture
        // has ended.
        kept = playLog.text();
    }
    EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 1) << "one line before the close, none after:\n"
                                                           << kept;
    // Searching backwards from position 0 can match at the start only, so this tests the first
    // character.
    EXPECT_EQ(kept.rfind("[", 0), 0u) << "a time stamp opens the line: " << kept;
}

// The caller passes no buffer size, so the number of bytes written is part of the contract: 23
// characters and the terminating zero.
TEST(PlayApi, SdkVersionFillsExactly24Bytes)
{
    char buffer[64];
    // A known filling makes an overrun visible: bytes 24 to 63 must still hold 0x5A after the
    // call.
    std::memset(buffer, 0x5A, sizeof buffer);
    ASSERT_EQ(KXPlayGetSDKVesion(buffer), 0);
    EXPECT_STREQ(buffer, "1.UV_VERSION_MINOR.2.48");
    EXPECT_EQ(std::strlen(buffer) + 1, 24u);
    for (size_t i = 24; i < sizeof buffer; ++i)
        ASSERT_EQ(buffer[i], 0x5A) << "byte " << i << " written";
    EXPECT_EQ(KXPlayGetSDKVesion(nullptr), -1);
}

// The setter answers with the value it stored, and the library must report the same. Negative
// numbers become 0, so INT_MIN gives 0, while INT_MAX stays as it is. The setting belongs to the
// process and remains at the last row's value.
TEST(PlayApi, HardwareDecodeLimitIsNeverNegative)
{
    const struct
    {
        int given, stored;
    } cases[] = {{-5, 0}, {INT_MIN, 0}, {0, 0}, {3, 3}, {INT_MAX, INT_MAX}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(KXPlaySetMaxHardwareDecodeNumber(c.given), c.stored);
        EXPECT_EQ(kxplay::PlayLib::maxHardwareDecodeNumber(), c.stored);
    }
}

// The count and the reported mark are reset by different rules. After two shortages, ClearFlag(0)
// leaves the count at 2 but allows a new report; with KXPLAY_CLEAR_SHORTAGE_COUNT the count drops
// to 0 as well.
TEST(PlayApi, ClearFlagRearmsTheShortageReport)
{
    using kxplay::PlayLib;
    // Other code in this process may have counted shortages already, so the test starts from zero.
    KXPlayClearFlag(KXPLAY_CLEAR_SHORTAGE_COUNT);
    PlayLib::addShortage();
    PlayLib::addShortage();
    EXPECT_TRUE(PlayLib::markShortageReported());
    EXPECT_FALSE(PlayLib::markShortageReported()) << "reported once until cleared";

    EXPECT_EQ(KXPlayClearFlag(0), 0);
    EXPECT_EQ(PlayLib::shortageCount(), 2u) << "bit 0 clear: the counter stays";
    EXPECT_TRUE(PlayLib::markShortageReported());

    EXPECT_EQ(KXPlayClearFlag(KXPLAY_CLEAR_SHORTAGE_COUNT), 0);
    EXPECT_EQ(PlayLib::shortageCount(), 0u);
    EXPECT_TRUE(PlayLib::markShortageReported());
    // The mark was set again just above; clearing it leaves the next user a fresh state.
    KXPlayClearFlag(KXPLAY_CLEAR_SHORTAGE_COUNT);
}

// Eight threads each add one shortage and then try to claim the report. One claim may succeed, and
// the count must reach 8, which it would miss if an addition were lost.
TEST(PlayApi, ShortageIsReportedByExactlyOneOfManyThreads)
{
    KXPlayClearFlag(KXPLAY_CLEAR_SHORTAGE_COUNT);
    std::atomic<int> reporters{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            // Holds the threads back until all of them have been started, so their calls are more
            // likely to overlap than if each ran as soon as it was created.
            while (!go)
                std::this_thread::yield();
            kxplay::PlayLib::addShortage();
            if (kxplay::PlayLib::markShortageReported())
                ++reporters;
        });
    }
    go = true;
    for (std::thread &t : threads)
        t.join();
    // Read after the joins, when no thread can change either number any more.
    EXPECT_EQ(reporters, 1);
    EXPECT_EQ(kxplay::PlayLib::shortageCount(), 8u);
    KXPlayClearFlag(KXPLAY_CLEAR_SHORTAGE_COUNT);
}

// Goes through up, down, up, down. The first round sets types 4 and 7 and must leave no timer
// manager behind; the second sets application type 1, which shows that the old 4 does not stick.
TEST(PlayApi, InitKeepsTypesAndDeinitDropsTheTimerManager)
{
    using Timers = kxcommon::Singleton<kxcommon::CSysMMTimerMngr>;
    EXPECT_EQ(KXPlayInitPlayLib(4, 7, nullptr), 0);
    EXPECT_EQ(kxplay::PlayLib::appType(), 4);
    EXPECT_EQ(kxplay::PlayLib::drawType(), 7);
    ASSERT_NE(Timers::instance(), nullptr);

    EXPECT_EQ(KXPlayDeinitPlayLib(), 0);
    EXPECT_EQ(Timers::peek(), nullptr);
    EXPECT_EQ(KXPlayInitPlayLib(1, 0, "/nowhere"), 0) << "the library can be brought up again";
    EXPECT_EQ(kxplay::PlayLib::appType(), 1);
    // Brings the library down again so that later tests in this process do not find it
    // initialised.
    EXPECT_EQ(KXPlayDeinitPlayLib(), 0);
}

// The decoders' ready flag is process-wide, so each check runs in a fresh child process.
TEST(PlayApi, DecodersOpenOnlyAfterTheLibraryIsInitialised)
{
    // The threadsafe style starts the test program afresh for the child. A plain fork would copy
    // this process, including whatever earlier tests have initialised.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Turns the result of Init into an exit status the parent can read: 0 for success and 3 for a
    // refusal. Both runs use the same frame head, so the library's initialisation is the one
    // difference between them.
    auto initDecoderAndExit = [](bool initLibrary) {
        if (initLibrary)
            KXPlayInitPlayLib(4, 0, nullptr);
        // Describes a 64 by 48 H.264 key frame; everything not set below stays zero.
        __KX_FRAME_S__ head{};
        std::memcpy(head.FrameTag, KX_FRAME_TAG, 4);
        head.FrameType = KX_FRAME_I;
        head.EncodeType = KX_ENC_H264;
        head.Video.Width = 64;
        head.Video.Height = 48;
        kxplay::CFFmpegDecoder decoder;
        // Ends the child here, as an exit check needs its statement to end the process. std::exit
        // does not unwind the stack, so the decoder's destructor does not run and cannot affect
        // the status.
        std::exit(decoder.Init(&head) == 0 ? 0 : 3);
    };
    EXPECT_EXIT(initDecoderAndExit(false), ::testing::ExitedWithCode(3), "");
    EXPECT_EXIT(initDecoderAndExit(true), ::testing::ExitedWithCode(0), "");
}

// Two answers are kept apart: -1 when the argument itself is unusable, being null or without a
// terminated name, and -2 when the name is well formed but there is no such file.
TEST(PlayApi, FileInfoRefusesWhatCannotBeARecordFile)
{
    EXPECT_EQ(KXPlayGetFileInfo(nullptr), -1);
    KXPlayGetFileInfoParam param;
    std::memset(&param, 'x', sizeof param.Path); // no terminating zero: a name of 256 characters, too long
    EXPECT_EQ(KXPlayGetFileInfo(&param), -1);
    // Writes a terminating zero this time, so the rest of the old filling no longer counts and the
    // name gets past the check that gave -1.
    std::strcpy(param.Path, "/nonexistent/dir/file");
    EXPECT_EQ(KXPlayGetFileInfo(&param), -2);
}

// The GUI thread of a test: runs queued tasks in order on its own thread.
class GuiLoop
{
public:
    // The thread starts running at once, which works because m_thread is the last member and the
    // lock, the queue and the flag exist before it.
    GuiLoop() : m_thread([this] { run(); }) {}
    // Quitting is itself a queued task, so work posted earlier is finished first. The join then
    // makes sure that run() no longer touches the members when they are destroyed.
    ~GuiLoop()
    {
        post([this] { m_quit = true; });
        m_thread.join();
    }
    // Static so that it fits the plain function pointer the library takes; the loop comes back
    // through user. Task and argument are copied into the queued function, as the call returns
    // before they are used.
    static void dispatch(KXPlayGuiTask task, void *argument, void *user)
    {
        static_cast<GuiLoop *>(user)->post([task, argument] { task(argument); });
    }
    std::thread::id id() const { return m_thread.get_id(); }

private:
    // Can be called from any thread while the loop exists, including from a task that is running
    // on it.
    void post(std::function<void()> work)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_queue.push_back(std::move(work));
        m_cond.notify_one();
    }
    // Takes one task at a time from the front, which keeps the order of posting. The flag is
    // looked at between tasks, so the quit task ends the loop right after it has run.
    void run()
    {
        while (!m_quit) {
            std::function<void()> work;
            {
                // This lock lasts for the inner block only. The task runs without it, and so can
                // post further work without blocking on itself.
                std::unique_lock<std::mutex> lock(m_lock);
                m_cond.wait(lock, [this] { return !m_queue.empty(); });
                work = std::move(m_queue.front());
                m_queue.pop_front();
            }
            work();
        }
    }
    std::mutex m_lock;
    std::condition_variable m_cond;
    std::deque<std::function<void()>> m_queue;
    // Needs no lock: after construction it is written by the quit task and read by run(), both on
    // the loop's own thread.
    bool m_quit = false;
    // Must remain the last member, because its thread uses those above from the moment it is
    // constructed.
    std::thread m_thread;
};

// Registers a loop with a thread of its own and checks that three tasks sent through the library
// run there and not on the test's thread.
TEST(GuiThreadHook, TasksRunOnTheRegisteredGuiThread)
{
    GuiLoop gui;
    KXPlaySetGuiDispatcher(&GuiLoop::dispatch, &gui);
    ASSERT_TRUE(kxplatform::hasGuiDispatcher());

    std::atomic<int> ran{0};
    std::atomic<bool> onGui{true};
    const std::thread::id guiId = gui.id();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(kxplatform::runOnGuiThread([&, guiId] {
            // Updated before the counter, so once ran has reached 3 the verdict of all three tasks
            // is in. The result is carried along with &&, so a later good task cannot hide an
            // earlier bad one.
            onGui = onGui && std::this_thread::get_id() == guiId;
            ++ran;
        }));
    }
    // Tasks run after runOnGuiThread has returned, so the test has to wait. They also refer to
    // local variables, which must not go away before the tasks have finished.
    EXPECT_TRUE(kxtest::eventually([&] { return ran == 3; }));
    EXPECT_TRUE(onGui);

    // Takes the hook out while gui still exists; the library would otherwise keep a pointer to a
    // destroyed loop.
    KXPlaySetGuiDispatcher(nullptr, nullptr);
}

// With no dispatcher a task must be refused with false. Running it on the calling thread instead
// would break the promise that it runs on the GUI thread.
TEST(GuiThreadHook, WithoutADispatcherNothingRuns)
{
    KXPlaySetGuiDispatcher(nullptr, nullptr);
    EXPECT_FALSE(kxplatform::hasGuiDispatcher());
    bool ran = false;
    EXPECT_FALSE(kxplatform::runOnGuiThread([&] { ran = true; }));
    EXPECT_FALSE(kxplatform::runOnGuiThread(nullptr, nullptr));
    EXPECT_FALSE(ran);

    // A direct dispatcher, as tests of other layers register it, may dispatch again from a task.
    int depth = 0;
    // Runs the task on the spot, inside runOnGuiThread itself. The nested dispatch below would
    // block forever if the library held a non-recursive lock during this call.
    KXPlaySetGuiDispatcher([](KXPlayGuiTask task, void *argument, void *) { task(argument); }, nullptr);
    EXPECT_TRUE(kxplatform::runOnGuiThread([&] {
        ++depth;
        kxplatform::runOnGuiThread([&] { ++depth; });
    }));
    // A plain int is enough, since both tasks run on this thread and are finished when the outer
    // call returns: one step from the outer task and one from the inner.
    EXPECT_EQ(depth, 2);
    KXPlaySetGuiDispatcher(nullptr, nullptr);
}

} // namespace
