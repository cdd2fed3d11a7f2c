/*
 * Plays recorded video from a device: a network record stream feeds a play instance while speed,
 * direction, position and stream type can change. When a change needs a new stream, reopenLocked
 * stops the old one, empties the player's buffer, adjusts m_block and opens it again. m_netLock is
 * held throughout such a replacement. With sync play, start only prepares the player and m_block,
 * and start_net opens the stream later. The player asks for more data through onPlayerMessage,
 * which must not wait for that lock.
 */
#include "remote_playback.h"
#include "NumberText.h"

#include "CJsonRequest.h"
#include "CKXDevice.h"
#include "CallTrace.h"
#include "preview.h"
#include "search_record.h"

namespace kxwrap {
namespace {

constexpr int kKindRemotePlayback = 7;
constexpr uint32_t kMaxChannel = 255;
constexpr size_t kPlaybackCapabilityByte = 282;
constexpr int kModeNormal = 1;
constexpr int kModeForward = 2;
constexpr int kModePause = 3;
constexpr int kModeBackward = 50;
constexpr unsigned kMessageNeedData = 1;
constexpr unsigned kMessageSyncRemoved = 33;

// Decides whether a mode change needs a new stream. Changes between Normal, Fast and Reverse do on
// a device with a non-zero capability; a change to or from Apart does not.
enum class Group
{
    Normal,
    Fast,
    Reverse,
    Apart
};

struct PlayMode
{
    const char *text;
    int mode;
    Group group;
    int playerSpeed; // reverse modes: the speed set after the player turned backward
};
// "2 times faster" still belongs to Normal; Fast begins at 4 times. In a reverse row playerSpeed
// is the mode number of the forward row with the same factor: "4 times reverse" (52) uses 17, the
// number of "4 times faster".
const PlayMode kModes[] = {
    {"normal", 1, Group::Normal, 0},          {"pause", 3, Group::Apart, 0},
    {"single frame", 48, Group::Apart, 0},    {"2 times slower", 4, Group::Normal, 0},
    {"4 times slower", 5, Group::Normal, 0},  {"8 times slower", 6, Group::Normal, 0},
    {"16 times slower", 7, Group::Normal, 0}, {"2 times faster", 16, Group::Normal, 0},
    {"4 times faster", 17, Group::Fast, 0},   {"8 times faster", 18, Group::Fast, 0},
    {"16 times faster", 19, Group::Fast, 0},  {"1 times reverse", 50, Group::Reverse, 1},
    {"2 times reverse", 51, Group::Reverse, 16}, {"4 times reverse", 52, Group::Reverse, 17},
    {"8 times reverse", 53, Group::Reverse, 18}, {"16 times reverse", 54, Group::Reverse, 19},
};

// Null for a number without a row; numbers that come from playModeNumber and are not 0 do have
// one.
const PlayMode *modeOf(int mode)
{
    for (const PlayMode &m : kModes)
        if (m.mode == mode)
            return &m;
    return nullptr;
}

// Not the numbering of the live preview: an opened stream is 304 here and 202 there. 302 has an
// empty text of its own, so it does not fall back to "unknown error".
const NumberText kStatuses[] = {
    {300, "preivew closed"},     {301, "record no data"},   {302, ""},
    {303, "start open stream"},  {304, "open stream success"}, {305, "open stream failed"},
    {306, "device playback"},    {307, "hdd format"},       {308, "not enough bandwidth"},
    {309, "record I frame end"}, {310, "no authority"},     {311, "modify hdd"},
    {323, "preview active failed"}, {324, "network frame arrieved"},
};
const NumberText kMessages[] = {{11, "file play end"}, {21, "create decoder failed"}, {31, "file create failed"},
                                {32, "file write failed"}, {34, "fisheye frame"}, {35, "normal frame"}};

} // namespace

// 0 means an unknown text; no row uses it as a mode.
int playModeNumber(const std::string &text)
{
    for (const PlayMode &m : kModes)
        if (text == m.text)
            return m.mode;
    return 0;
}

bool isReverseMode(int mode)
{
    return mode >= 50 && mode <= 54;
}

// Tells whether the stream must be reopened to go from current to next. With capability 1, 1 to 16
// stays in Normal and 17 to 18 stays in Fast, so neither reopens, while 1 to 17 does. With
// capability 2, 17 to 18 reopens as well.
bool playModeRestarts(int current, int next, int capability)
{
    const PlayMode *a = modeOf(current), *b = modeOf(next);
    if (!a || !b || current == next || a->group == Group::Apart || b->group == Group::Apart || capability == 0)
        return false;
    // Both modes have the same device code, 20, under capability 2, so a new stream would be
    // opened with the same code; the player alone changes the speed.
    if ((current == 50 && next == 51) || (current == 51 && next == 50))
        return false;
    if (a->group != b->group)
        return true;
    // Under capability 2 the fast and reverse speeds have codes of their own, so a change inside
    // those groups needs a new stream too. Under capability 1 the codes within a group are equal.
    return capability == 2 && (a->group == Group::Fast || a->group == Group::Reverse);
}

// mode is written even when the answer is false; an unknown text in a readable request gives true
// with mode 0, which callers must refuse themselves.
bool readPlayMode(const char *json, int &mode)
{
    CJsonRequest request;
    const bool parsed = request.parse(json);
    mode = playModeNumber(request.text("operation type"));
    return parsed && request.valid();
}

// Only sets the player, without any stream or direction handling, which is why reverse modes are
// refused along with unknown ones.
int setForwardPlayMode(KXPlayHandle play, const char *json)
{
    int mode = 0;
    if (!readPlayMode(json, mode))
        return KX_PARSE_JSON_ERROR;
    if (!play || mode == 0 || isReverseMode(mode))
        return KX_FAILED;
    KXPlaySetPlayMode(play, mode, 0);
    return KX_OK;
}

// The value for the block's control field when a stream is opened at a given mode. Capability 2
// gives 17 the code 2 and 52 the code 21; capability 1 gives 17 to 19 the code 1. Other
// combinations give 0, among them 16 and the slow modes.
uint8_t deviceSpeedCode(int capability, int mode)
{
    if (capability == 2) {
        const int codes[][2] = {{17, 2}, {18, 4}, {19, 5}, {50, 20}, {51, 20}, {52, 21}, {53, 22}, {54, 23}};
        for (const auto &c : codes)
            if (c[0] == mode)
                return uint8_t(c[1]);
        return 0;
    }
    if (capability == 1)
        return mode >= 17 && mode <= 19 ? 1 : 0;
    return 0;
}

const char *remote_playback::statusText(uint32_t status)
{
    return textOf(kStatuses, status, "unknown error");
}

const char *remote_playback::playerMessageText(unsigned message)
{
    return textOf(kMessages, message, "unknown error");
}

remote_playback::remote_playback(const std::shared_ptr<CKXDevice> &device)
    : CPlaySession(device, kKindRemotePlayback, "remote_playback"), m_connection(device->conn().handle())
{}

remote_playback::~remote_playback()
{
    stop();
}

int remote_playback::capability() const
{
    // The local pointer keeps the device alive while its info is read. A device that is gone
    // counts as capability 0, with which no mode change reopens the stream.
    std::shared_ptr<CKXDevice> owner = device();
    return owner ? owner->conn().devInfo()[kPlaybackCapabilityByte] : 0;
}

int remote_playback::start(const remote_playback_param &param)
{
    stop();
    CJsonRequest request;
    const bool parsed = request.parse(param.json);
    const uint32_t channel = request.unsignedValue("channel");
    const std::string beginText = request.text("begin time");
    const std::string endText = request.text("end time");
    const uint32_t recordType = request.unsignedValue("record type");
    const std::string streamType = request.text("stream type");
    const bool sync = request.flag("sync play");
    const int32_t cached = request.integer("cached decoded frame");
    if (!parsed || !request.valid()) {
        traceLine("[%s] call <remote_playback start> error:kx_parse_json_error\n", tag().c_str());
        return KX_PARSE_JSON_ERROR;
    }
    if (channel > kMaxChannel)
        return KX_INVALID_ARGUMENT;
    CivilTime begin, end;
    // Times count only as a pair: if either text is empty, both are ignored and the block's times
    // stay zero. A pair that cannot be parsed fails here, before a player exists.
    const bool timed = !beginText.empty() && !endText.empty();
    if (timed && (!parseTimeText(beginText, begin) || !parseTimeText(endText, end)))
        return KX_FAILED;

    m_sync = sync;
    m_channel = channel;
    m_frames.setDepth(cached);
    KXPlayHandle play = KXPlayCreatePlayInstance(KXPLAY_KIND_NET_FILE);
    if (!play)
        return KX_FAILED;
    m_play = play;
    keepCallbacks(param.status_callback, param.zoom_callback, param.user);
    KXPlaySetPlayWnd(play, param.window);
    attachPlayer(play, param.draw_callback, param.zoom_callback != nullptr, param.user);
    // In sync play the player is not started here, and neither is the stream below.
    if (!sync)
        KXPlayStartPlay(play);

    // Kept for the whole session: start_net and the reopenings use this block again and change
    // only what differs.
    m_block = KXNetRecordPlayParamEx{};
    if (timed) {
        m_block.begin_time = netTime(begin);
        m_block.end_time = netTime(end);
    }
    m_block.channel = channel;
    m_block.record_type = recordType;
    m_block.data_callback = KXNetRecordPlayDataCallbackFun;
    m_block.status_callback = KXNetRecordStatusCallbackFun;
    m_block.user_param = this;
    m_block.stream_type = streamNumber(streamType);

    // Sync play counts as opened without a stream, so m_running is already true when start_net
    // brings the first frames.
    bool opened = true;
    if (!sync) {
        std::lock_guard<std::mutex> guard(m_netLock);
        m_stream = m_connection ? KXNetStartRecordPlayEx(m_connection, &m_block) : nullptr;
        opened = m_stream != nullptr;
    }
    m_running = opened;
    traceLine("[%s ch:%d] call <remote_playback start> result:%s\n", tag().c_str(), int(channel),
              opened ? "success" : "fail");
    return opened ? KX_OK : KX_FAILED;
}

int remote_playback::stop()
{
    endReports();
    // Takes m_netLock itself, so it has to run before the block below locks it. The stream must
    // end before the player it feeds is destroyed.
    stop_net();
    {
        std::lock_guard<std::mutex> guard(m_netLock);
        // Off the group's time line before the instance goes.
        detachFromGroup();
        destroyPlay(m_play);
    }
    // The next start begins in normal, forward play; a mode left over here would make the first
    // mode change compare against the wrong one.
    m_mode = kModeNormal;
    m_sync = false;
    m_reverse = false;
    m_frames.clear();
    traceLine("[%s ch:%d] call <remote_playback stop> result:success\n", tag().c_str(), int(m_channel));
    return KX_OK;
}

// Makes the data callback refuse further frames; stream and player stay in place until stop.
int remote_playback::clear_running()
{
    std::lock_guard<std::mutex> guard(m_sessionLock);
    m_running = false;
    return KX_OK;
}

int remote_playback::start_net()
{
    if (!m_sync)
        return KX_FAILED;
    // Opens from m_block as it was last left, so a begin time moved by a seek or a stream switch
    // still holds. A stream already open is replaced.
    std::lock_guard<std::mutex> guard(m_netLock);
    if (m_stream)
        KXNetStopRecordPlay(&m_stream);
    m_stream = m_connection ? KXNetStartRecordPlayEx(m_connection, &m_block) : nullptr;
    return m_stream ? KX_OK : KX_FAILED;
}

int remote_playback::stop_net()
{
    std::lock_guard<std::mutex> guard(m_netLock);
    if (m_stream)
        KXNetStopRecordPlay(&m_stream);
    m_stream = nullptr;
    return KX_OK;
}

// The caller holds m_netLock and has checked that m_stream is open. prepare runs between the two
// streams, with the buffer already emptied, so it can change m_block and the player for the next
// one. On failure m_stream is null, and a later seek answers KX_FAILED.
template <typename Prepare> int remote_playback::reopenLocked(KXPlayHandle play, Prepare &&prepare)
{
    KXNetStopRecordPlay(&m_stream);
    KXPlayClearFrameBuffer(play);
    prepare();
    m_stream = KXNetStartRecordPlayEx(m_connection, &m_block);
    return m_stream ? KX_OK : KX_FAILED;
}

void remote_playback::beginAtPlayedTime(KXPlayHandle play)
{
    // The played time is in microseconds and is rounded to the nearest second: 12600000 gives 13
    // and 12400000 gives 12. At 0 nothing has been played, and the old begin time stays.
    if (const uint64_t played = KXPlayGetCurPlayedTime(play))
        m_block.begin_time = netTime(civilFromSeconds(int64_t((played + 500000) / 1000000)));
}

int remote_playback::set_play_mode(const char *json)
{
    int mode = 0;
    if (!readPlayMode(json, mode))
        return KX_PARSE_JSON_ERROR;
    std::unique_lock<std::mutex> guard(m_netLock);
    KXPlayHandle play = m_play;
    if (!play)
        return KX_FAILED;
    if (mode == 0)
        return KX_FAILED;
    std::shared_ptr<CKXDevice> owner = device();
    // Reverse needs bit 1 of controlBit2, the second lowest; a value of 2 allows it and 1 does
    // not. It is refused as well when the device is gone.
    if (isReverseMode(mode) && (!owner || !((DevInfoView(owner->conn().devInfo()).controlBit2() >> 1) & 1)))
        return KX_NO_REVERSE_PLAYBACK;
    const int cap = capability();
    const bool restart = m_stream && playModeRestarts(m_mode, mode, cap);
    // Pause is not stored, so leaving it is compared with the mode before it: from 17 over pause
    // to normal is still judged as 17 to 1.
    if (mode != kModePause)
        m_mode = mode;

    // Turns the direction only when it changes, then sets the speed. From normal, 52 sends 50 and
    // then 17; a following 53 sends only 18. Going back to a forward mode sends 2 first. Pause
    // leaves m_reverse alone, so playing on in reverse does not turn the player again.
    auto setPlayerMode = [&] {
        if (isReverseMode(mode)) {
            if (!m_reverse)
                KXPlaySetPlayMode(play, kModeBackward, 0);
            m_reverse = true;
            KXPlaySetPlayMode(play, modeOf(mode)->playerSpeed, 0);
            return;
        }
        if (m_reverse && mode != kModePause) {
            KXPlaySetPlayMode(play, kModeForward, 0);
            m_reverse = false;
        }
        KXPlaySetPlayMode(play, mode, 0);
    };
    if (!restart) {
        setPlayerMode();
        guard.unlock();
        // A request for data that came while the lock was held above only set this flag. No new
        // stream is opened on this path, so the device is asked here; the stream is tested again
        // because stop may have run after the unlock.
        if (m_needDataMissed.exchange(false)) {
            std::lock_guard<std::mutex> again(m_netLock);
            if (m_stream)
                KXNetReqRecordData(m_stream);
        }
        return KX_OK;
    }
    // control and head_notice are changed for this one opening and put back afterwards, whether or
    // not it succeeds.
    const uint8_t control = m_block.control, headNotice = m_block.head_notice;
    const int opened = reopenLocked(play, [&] {
        beginAtPlayedTime(play);
        setPlayerMode();
        m_block.control = deviceSpeedCode(cap, mode);
        m_block.head_notice = 1;
    });
    m_block.control = control;
    m_block.head_notice = headNotice;
    return opened;
}

int remote_playback::seek_by_time(const char *time)
{
    CivilTime at;
    std::lock_guard<std::mutex> guard(m_netLock);
    KXPlayHandle play = m_play;
    // Null is tested before parsing, and all checks come before the running stream is touched, so
    // a bad time leaves playback as it was.
    if (!m_stream || !play || !time || !parseTimeText(time, at))
        return KX_FAILED;
    return reopenLocked(play, [&] {
        KXPlayClearTime(play);
        m_block.begin_time = netTime(at);
        // Only the clock part of the end changes: an end at 10:15:00 becomes 23:59:59 of the same
        // date, so a seek past the requested end can still play.
        m_block.end_time.hour = 23;
        m_block.end_time.minute = 59;
        m_block.end_time.second = 59;
        // The new stream is opened at the speed already set, as the player keeps its mode across
        // the seek.
        m_block.control = deviceSpeedCode(capability(), m_mode);
    });
}

int remote_playback::switch_stream_type(const char *json)
{
    uint8_t number = 0;
    if (!readStreamSwitch(json, number))
        return KX_PARSE_JSON_ERROR;
    std::lock_guard<std::mutex> guard(m_netLock);
    KXPlayHandle play = m_play;
    if (!m_stream || !play)
        return KX_FAILED;
    if (number == m_block.stream_type)
        return KX_OK;
    m_block.stream_type = number;
    // Goes on from the picture last played instead of the start of the requested span.
    return reopenLocked(play, [&] { beginAtPlayedTime(play); });
}

void remote_playback::sendStatus(const char *text)
{
    Json::Value fields;
    // Each status carries the channel, so a caller that shares one callback between sessions can
    // tell them apart.
    fields["channel"] = m_channel;
    CPlaySession::sendStatus(text, fields);
}

uint8_t remote_playback::KXNetRecordPlayDataCallbackFun(const void *data, uint32_t length, void *user)
{
    auto *self = static_cast<remote_playback *>(user);
    if (!self || !self->m_running)
        return 0;
    KXPlayHandle play = self->m_play;
    if (!play)
        return 0;
    // 1 tells the client that the player took the frame. 0 stands for a refused frame as well as
    // for a session that is not running or has no player.
    return KXPlayInputNetFrame(play, static_cast<__KX_FRAME_S__ *>(const_cast<void *>(data)), int(length)) != -1
               ? 1
               : 0;
}

void remote_playback::KXNetRecordStatusCallbackFun(uint32_t status, void *user)
{
    if (auto *self = static_cast<remote_playback *>(user))
        self->sendStatus(statusText(status));
}

void remote_playback::onPlayerMessage(unsigned message)
{
    // Handled here and not passed on to the caller as a status.
    if (message == kMessageNeedData) {
        // This may run inside the stream's own data callback: never wait for a replacement in progress
        // (it waits for that very callback), which asks the device for data by itself anyway.
        std::unique_lock<std::mutex> guard(m_netLock, std::try_to_lock);
        // set_play_mode picks the flag up when it finishes without reopening the stream.
        if (!guard.owns_lock())
            m_needDataMissed = true;
        else if (m_stream)
            KXNetReqRecordData(m_stream);
        return;
    }
    if (message == kMessageSyncRemoved) {
        // The group dropped this member: its stream goes; the play instance is released by its stop.
        stop_net();
        return;
    }
    sendStatus(playerMessageText(message));
}

} // namespace kxwrap
