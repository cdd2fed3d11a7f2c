/*
 * Pulls a camera's RTSP stream through libavformat and hands media and status codes to the
 * caller's callbacks. Three threads share the work: a reader makes the blocking calls, the
 * StreamEvent loop watches for stalls and closes sessions, and the library's I/O thread runs the
 * callbacks. A Session carries the flags between them, and m_rtspClient, under m_sessionLock,
 * holds the current one. Control goes from set_params through start_connect to the reader, which
 * asks get_stream for a session. A stop or stall raises a flag that libavformat polls; the reader
 * then tears down and close_stream ends the session.
 */
#include "stream/onvifStream.h"

#include "OnvifLog.h"
#include "hl/io_service.h"
#include "hl/thread.h"
#include "stream/StreamEvent.h"
#include "stream/StreamUrl.h"
#include "http/ServiceUri.h"
#include "kxcommon/LibavLog.h"

#include <kxcommon/TimeScale.h>

#include <sys/time.h>

#include <cmath>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/time.h>
}

namespace kxonvif {

// One connection and its media. Whoever works with it holds a shared_ptr, so the flags stay valid
// after m_rtspClient has let go. The atomics cross threads.
struct onvifStream::Session
{
    std::atomic<bool> stopRequested{false}; // the stream is being stopped
    std::atomic<bool> stalled{false};       // the media watch gave up on it
    std::atomic<bool> closing{false};       // the reader tears down: let TEARDOWN out
    std::atomic<uint64_t> packets{0};       // units of the watched media so far
    std::atomic<int> cmd{2};                // 1: closed on request (no report); 2: running (close reports 204)
    std::atomic<int64_t> openDeadlineUs{0}; // monotonic time an open in progress must end by; 0: none
    // Tells an expired deadline from a stop, as libavformat sees just an interrupted call in both
    // cases.
    std::atomic<bool> openTimedOut{false};
    // Loop thread only.
    uint64_t lastPackets = 0;
    // Ticks in a row that saw no new packet.
    int staleTicks = 0;
    // Makes close_stream act once and ends the tick.
    bool closed = false;
};

namespace {

std::atomic<int> g_readers{0};
std::mutex g_queryLock;
std::shared_ptr<IStreamEncoderQuery> g_encoderQuery;


std::string avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, text, sizeof text);
    return text;
}

// Failures that a second open with video only cannot mend: the camera refused us or is not there.
bool worthVideoOnlyRetry(int error)
{
    // AVERROR_EXIT is what an interrupted call returns, so a session that was stopped is not
    // opened a second time.
    switch (error) {
    case AVERROR_HTTP_UNAUTHORIZED:
    case AVERROR_HTTP_FORBIDDEN:
    case AVERROR_HTTP_NOT_FOUND:
    case AVERROR_EXIT:
    case AVERROR(EINVAL):
    case AVERROR(ECONNREFUSED):
    case AVERROR(ETIMEDOUT):
        return false;
    default:
        return true;
    }
}

uint64_t hostClockUs()
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return uint64_t(tv.tv_sec) * 1000000 + uint64_t(tv.tv_usec);
}

// Audio codec names as a session description gives them.
std::string audioName(const AVCodecParameters *par)
{
    switch (par->codec_id) {
    case AV_CODEC_ID_PCM_ALAW:
        return "PCMA";
    case AV_CODEC_ID_PCM_MULAW:
        return "PCMU";
    case AV_CODEC_ID_ADPCM_G722:
        return "G722";
    case AV_CODEC_ID_GSM:
        return "GSM";
    case AV_CODEC_ID_ADPCM_G726:
    case AV_CODEC_ID_ADPCM_G726LE: {
        int bits = par->bits_per_coded_sample;
        // Without a sample width it follows from the bit rate: 32000 bit/s at 8000 Hz is 4 bits,
        // named G726-32.
        if (bits == 0 && par->sample_rate > 0)
            bits = int(par->bit_rate / par->sample_rate);
        // G.726 uses 2 to 5 bits a sample, which is 16 to 40 kbit/s at 8 kHz; with another width
        // the name carries no rate.
        if (bits >= 2 && bits <= 5)
            return "G726-" + std::to_string(bits * 8);
        return "G726";
    }
    default:
        return avcodec_get_name(par->codec_id);
    }
}

// Calls fn for each NAL unit of an Annex B buffer, start codes and trailing zero bytes left out.
template <typename Fn>
void forEachNal(const uint8_t *data, size_t size, Fn fn)
{
    size_t i = 0;
    auto nextStart = [&](size_t from) {
        for (size_t k = from; k + 2 < size; ++k)
            if (data[k] == 0 && data[k + 1] == 0 && data[k + 2] == 1)
                return k;
        return size;
    };
    size_t start = nextStart(0);
    if (start == size) { // no start code: one unit as it came
        if (size)
            fn(data, size);
        return;
    }
    i = start + 3;
    while (i < size) {
        size_t next = nextStart(i);
        size_t end = next;
        // A four-byte start code is found at its second zero, so the zero before it is cut here.
        // Nothing is lost, since a NAL unit does not end in a zero byte: 00 00 00 01 67 42 00 00
        // 00 01 68 yields 67 42 and then 68.
        while (end > i && data[end - 1] == 0)
            --end;
        if (end > i)
            fn(data + i, end - i);
        i = next == size ? size : next + 3;
    }
}

} // namespace

onvifStream::~onvifStream()
{
    onvifLog(LogCategory::PreviewStatus, "dev(%s:%d)~onvifStream \n", m_address.c_str(), m_port);
}

std::shared_ptr<onvifStream> onvifStream::start_stream(const KXNetPreviewParam &preview,
                                                       const KXNetConnectionParam &conn, const streamInfo &info)
{
    auto stream = std::make_shared<onvifStream>();
    // The caller's strings are copied now, a null one as empty, because set_params uses them later
    // on the I/O thread. The stream returned may not have its parameters yet.
    std::string address = conn.ip_or_id ? conn.ip_or_id : "";
    std::string user = conn.user ? conn.user : "";
    std::string password = conn.password ? conn.password : "";
    const int port = int(conn.port);
    hl::io_service::library().post([stream, preview, address, port, user, password, info] {
        stream->set_params(preview, address, port, user, password, info);
    });
    return stream;
}

void onvifStream::stop_stream(std::shared_ptr<onvifStream> &stream)
{
    if (!stream)
        return;
    std::shared_ptr<onvifStream> self = stream;
    // Waits until stop has run on the I/O thread. The data and status callbacks run there too,
    // behind a check of m_stop, so none of them starts after this returns.
    hl::io_service::library().sync_dispatch([self] { self->stop(); });
    stream.reset();
}

void onvifStream::set_encoderQuery(std::shared_ptr<IStreamEncoderQuery> query)
{
    // The query is process-wide. A reader works on its own shared_ptr copy, so a replacement
    // leaves a query in progress intact.
    std::lock_guard<std::mutex> lock(g_queryLock);
    g_encoderQuery = std::move(query);
}

int onvifStream::liveReaders()
{
    return g_readers.load();
}

void onvifStream::set_mainReconn(std::function<void(int)> reconnect)
{
    auto self = shared_from_this();
    // Set on the I/O thread, where msgCallback also reads it, so m_mainReconn needs no lock.
    hl::io_service::library().dispatch([self, reconnect] { self->m_mainReconn = reconnect; });
}

void onvifStream::set_onMedia(std::function<void()> onMedia)
{
    auto self = shared_from_this();
    hl::io_service::library().dispatch([self, onMedia] { self->m_onMedia = onMedia; });
}

void onvifStream::set_params(const KXNetPreviewParam &preview, const std::string &address, int port,
                             const std::string &user, const std::string &password, const streamInfo &info)
{
    // These are filled in before the reader thread exists, which is why it can read them without a
    // lock.
    m_previewParam = preview;
    m_address = address;
    m_port = port;
    m_user = user;
    m_password = password;
    m_info = info;
    // The password goes only to the host the user logged in to, whatever host the camera named.
    m_url = loginHostUrl(info.streamUrl, address);
    // An address that cannot be read leaves m_url empty. openInput turns that into an error, and
    // the session then ends with kStreamClosed.
    m_loggedUrl = maskUserinfo(m_url);
    start_connect(false);
}

void onvifStream::start_connect(bool)
{
    if (m_stop)
        return;
    auto self = shared_from_this();
    // Counted before the thread exists, so liveReaders includes a reader about to run. Leave in
    // start takes it off again, or the catch below when no thread came up.
    ++g_readers;
    try {
        hl::thread::startTracked([self] { self->start(); });
    } catch (const std::exception &e) {
        --g_readers;
        onvifLog(LogCategory::PreviewStatus, "stream start thread: %s", e.what());
        notify(kStreamClosed);
    }
}

void onvifStream::start()
{
    // A destructor does it, so each way out of start lowers the count.
    struct Leave
    {
        ~Leave() { --g_readers; }
    } leave;
    if (m_stop)
        return;
    int width = 0;
    int height = 0;
    int frameRate = 0;
    std::shared_ptr<IStreamEncoderQuery> query;
    {
        // The lock covers the copy only; the query itself runs outside it and does not hold up
        // set_encoderQuery.
        std::lock_guard<std::mutex> lock(g_queryLock);
        query = g_encoderQuery;
    }
    // Without an answer the stream starts anyway: the SPS gives the size, the SDP or 25 the rate.
    if (!query || !query->query(m_previewParam.stream_type, m_info, m_address, m_port, m_user, m_password, width,
                                height, frameRate))
        width = height = frameRate = 0;
    m_assembler.setEncoderSettings(width, height, frameRate);

    bool go = false;
    // get_stream runs on the thread where stop_stream runs stop, so a stop cannot fall between its
    // m_stop check and the new session. Waiting for it also keeps the reference to go valid.
    hl::io_service::library().sync_dispatch([this, &go] { go = get_stream(); });
    if (!go)
        return;
    std::shared_ptr<Session> session;
    {
        std::lock_guard<std::mutex> lock(m_sessionLock);
        session = m_rtspClient;
    }
    if (session)
        readSession(session);
}

bool onvifStream::get_stream()
{
    if (m_stop)
        return false;
    std::shared_ptr<StreamEvent> loop = StreamEvent::current();
    // An id kept from an earlier session is used again.
    if (m_funID == 0 && loop) {
        auto self = shared_from_this();
        // The registered callable owns the stream, which therefore lives at least until the
        // registration is dropped, by stop or by the end of the loop.
        m_funID = loop->regist_event([self] { self->stop_process(); });
    }
    // status_callback is called directly here, because msgCallback drops every code while m_funID
    // is 0.
    if (!loop || m_funID == 0) {
        // No loop to watch the session: the one report that can still go out.
        if (m_previewParam.status_callback && !m_stop)
            m_previewParam.status_callback(kStreamFailed, m_previewParam.user_param);
        return false;
    }
    auto session = std::make_shared<Session>();
    {
        std::lock_guard<std::mutex> lock(m_sessionLock);
        // One session at a time: its reader owns the frame assembly until the session has closed.
        if (m_rtspClient)
            return false;
        m_rtspClient = session;
    }
    // Done only after the slot is taken, as the reader of a session still open would be using the
    // assembler.
    m_assembler.reset();
    // Arms m_onMedia again: it is called once a session, at the first frame.
    m_mediaSeen = false;
    msgCallback(kStreamRequesting);
    onvifLog(LogCategory::PreviewStatus, "dev(%s:%d)onvifStream::createNew m_funID=%u this:%p\n", m_address.c_str(),
             m_port, m_funID.load(), static_cast<void *>(this));
    m_streamReconnect = false;
    return true;
}

int onvifStream::openInput(const std::shared_ptr<Session> &session, const char *mediaTypes, AVFormatContext *&fmt)
{
    fmt = nullptr;
    if (m_url.empty()) {
        onvifLog(LogCategory::PreviewStatus, "dev(%s:%d) the stream address cannot be read \n", m_address.c_str(),
                 m_port);
        return AVERROR(EINVAL);
    }
    // Allocated here and not by avformat_open_input, because the interrupt callback has to be in
    // place before the connection is made.
    fmt = avformat_alloc_context();
    if (!fmt)
        return AVERROR(ENOMEM);
    fmt->interrupt_callback.callback = [](void *opaque) -> int {
        Session *s = static_cast<Session *>(opaque);
        // Teardown does network I/O as well, and a stop or stall flag that is still set would cut
        // it off.
        if (s->closing)
            return 0;
        // The socket time-out bounds each read only: a peer that trickles its answers would hold the open.
        const int64_t deadline = s->openDeadlineUs;
        if (deadline != 0 && av_gettime_relative() > deadline)
            s->openTimedOut = true;
        return s->stopRequested || s->stalled || s->openTimedOut;
    };
    // A raw pointer: the caller's reference to the session has to outlive fmt, as it does in
    // readSession.
    fmt->interrupt_callback.opaque = session.get();
    AVDictionary *options = nullptr;
    // Interleaved TCP first; a server that answers 461 to it gets the SETUP again for UDP.
    av_dict_set(&options, "rtsp_transport", "tcp+udp", 0);
    av_dict_set(&options, "rtsp_flags", "prefer_tcp", 0);
    // The second try passes video alone, so an audio track the camera fails to set up no longer
    // spoils the open.
    av_dict_set(&options, "allowed_media_types", mediaTypes, 0);
    // The option is in microseconds, hence the factor of 1000.
    av_dict_set(&options, "timeout", std::to_string(kxcommon::scaledMs(kSocketTimeoutMs) * 1000).c_str(), 0);
    av_dict_set(&options, "user_agent", "test", 0);
    std::string url = withCredentials(m_url, m_user, m_password);
    // Cleared for each try, since the video-only one uses the same session.
    session->openTimedOut = false;
    session->openDeadlineUs = av_gettime_relative() + int64_t(kxcommon::scaledMs(kOpenTimeoutMs)) * 1000;
    // Messages of libavformat can quote the address with its password, so each line is masked
    // before it is logged.
    kxcommon::routeLibavLog([](const char *line) {
        std::string text = maskUserinfo(line);
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        onvifLog(LogCategory::PreviewStatus, "libav: %s", text.c_str());
    });
    // On failure libavformat frees the context and sets fmt to null, so the caller has nothing to
    // close.
    int ret = avformat_open_input(&fmt, url.c_str(), av_find_input_format("rtsp"), &options);
    // Lifts the deadline, which would otherwise interrupt the reads of a session that has long
    // been open.
    session->openDeadlineUs = 0;
    std::fill(url.begin(), url.end(), '\0');
    av_dict_free(&options);
    // The error of an interrupted call does not tell the cause. ETIMEDOUT does, and it keeps
    // worthVideoOnlyRetry from allowing a second long wait.
    if (ret < 0 && session->openTimedOut) {
        ret = AVERROR(ETIMEDOUT);
        onvifLog(LogCategory::PreviewStatus, "dev(%s:%d) %s (%s): not open within %u ms \n", m_address.c_str(),
                 m_port, m_loggedUrl.c_str(), mediaTypes, unsigned(kxcommon::scaledMs(kOpenTimeoutMs)));
    } else if (ret < 0) {
        onvifLog(LogCategory::PreviewStatus, "dev(%s:%d) %s (%s): %s \n", m_address.c_str(), m_port,
                 m_loggedUrl.c_str(), mediaTypes, avError(ret).c_str());
    }
    return ret;
}

void onvifStream::readSession(const std::shared_ptr<Session> &session)
{
    AVFormatContext *fmt = nullptr;
    int ret = openInput(session, "video+audio", fmt);
    if (ret < 0 && worthVideoOnlyRetry(ret) && !session->stopRequested)
        ret = openInput(session, "video", fmt);
    std::shared_ptr<StreamEvent> loop = StreamEvent::current();
    if (ret >= 0) {
        notify(kStreamPlaying);
        auto self = shared_from_this();
        // The tick owns the stream and the session until it returns false or the registration
        // goes.
        if (loop)
            loop->add_tick(m_funID, kxcommon::scaledMs(kTickMs),
                           [self, session] { return self->stream_timerhandle(session); });
        // Blocks until the stream ends, fails or is interrupted.
        readPackets(session, fmt);
    }
    // Raised before the close, so that the interrupt callback lets the teardown through.
    session->closing = true;
    if (fmt)
        avformat_close_input(&fmt); // sends TEARDOWN
    auto self = shared_from_this();
    // Posted only after the connection is closed: the slot stays taken until then, and get_stream
    // starts no second session beside this one.
    if (!loop || !loop->post([self, session] { self->close_stream(session); })) {
        // The loop is gone (library release): nothing will watch or report this stream any more.
        std::lock_guard<std::mutex> lock(m_sessionLock);
        if (m_rtspClient == session)
            m_rtspClient.reset();
    }
}

void onvifStream::readPackets(const std::shared_ptr<Session> &session, AVFormatContext *fmt)
{
    int video = -1;
    int audio = -1;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVCodecParameters *par = fmt->streams[i]->codecpar;
        // The first H.264 or H.265 track and the first audio track are used; packets of other
        // tracks are read and dropped.
        if (video < 0 && par->codec_type == AVMEDIA_TYPE_VIDEO &&
            (par->codec_id == AV_CODEC_ID_H264 || par->codec_id == AV_CODEC_ID_HEVC))
            video = int(i);
        else if (audio < 0 && par->codec_type == AVMEDIA_TYPE_AUDIO)
            audio = int(i);
    }
    // With video present only its packets count as life, so audio that keeps flowing does not hide
    // a video that died. With neither track the index stays -1, nothing is counted, and the stall
    // watch closes the session.
    const int watched = video >= 0 ? video : audio;
    CFrameAssembler::Video codec = CFrameAssembler::Video::H264;
    int sdpWidth = 0;
    int sdpHeight = 0;
    int sdpRate = 0;
    if (video >= 0) {
        const AVStream *st = fmt->streams[video];
        codec = st->codecpar->codec_id == AV_CODEC_ID_HEVC ? CFrameAssembler::Video::H265
                                                             : CFrameAssembler::Video::H264;
        sdpWidth = st->codecpar->width;
        sdpHeight = st->codecpar->height;
        // 30000/1001 is 29.97 and rounds to 30; without a usable rate sdpRate stays 0.
        if (st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0)
            sdpRate = int(std::lround(av_q2d(st->avg_frame_rate)));
        const uint8_t *extra = st->codecpar->extradata;
        const int extraSize = st->codecpar->extradata_size;
        // Parameter sets from the description, in Annex B form (a length-prefixed record is not).
        if (extra && extraSize > 3 && extra[0] == 0 && extra[1] == 0)
            m_assembler.setParameterSets(extra, size_t(extraSize));
        else
            m_assembler.setParameterSets(nullptr, 0);
    }
    const std::string audioCodec = audio >= 0 ? audioName(fmt->streams[audio]->codecpar) : std::string();
    const bool rightJustified = audio >= 0 && fmt->streams[audio]->codecpar->codec_id == AV_CODEC_ID_ADPCM_G726LE;

    AVPacket *pkt = av_packet_alloc();
    if (!pkt)
        return;
    // The one buffer the assembler fills; deliver gives it away and puts a spare in its place.
    std::vector<uint8_t> frame = takeSpare();
    auto handle = [&](CFrameAssembler::Result result) {
        // Other results call for nothing. A failure is reported, but reading goes on.
        if (result == CFrameAssembler::Result::Frame)
            deliver(frame);
        else if (result == CFrameAssembler::Result::Failed)
            notify(kStreamFailed);
    };
    int ret;
    // Ends at the end of the stream, on an error, or when the interrupt callback asks for it.
    while ((ret = av_read_frame(fmt, pkt)) >= 0) {
        if (pkt->stream_index == watched)
            ++session->packets;
        const AVStream *st = fmt->streams[pkt->stream_index];
        const int64_t pts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        uint64_t timeUs = hostClockUs();
        // When the sender's wall clock is known, the timestamp is mapped onto it: with a time base
        // of 1/90000, a pts of 180000 adds 2000000 us to start_time_realtime. Otherwise the host's
        // clock at arrival serves.
        if (fmt->start_time_realtime != AV_NOPTS_VALUE && fmt->start_time_realtime > 0 && pts != AV_NOPTS_VALUE)
            timeUs = uint64_t(fmt->start_time_realtime + av_rescale_q(pts, st->time_base, AVRational{1, 1000000}));
        if (pkt->stream_index == video) {
            forEachNal(pkt->data, size_t(pkt->size), [&](const uint8_t *nal, size_t size) {
                handle(m_assembler.videoNal(codec, nal, size, timeUs, sdpWidth, sdpHeight, sdpRate, frame));
            });
            // libavformat parses RTP video into whole pictures, one a packet: the picture ends with it.
            handle(m_assembler.endOfPicture(codec, sdpWidth, sdpHeight, sdpRate, frame));
        } else if (pkt->stream_index == audio && !m_stop) {
            m_assembler.audio(audioCodec.c_str(), pkt->data, size_t(pkt->size), timeUs, frame, rightJustified);
            deliver(frame);
        }
        // May free the payload that the NAL pointers above refer to, so none of them can be used
        // past this line.
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    onvifLog(LogCategory::PreviewStatus, "dev(%s:%d) stream ended: %s \n", m_address.c_str(), m_port,
             avError(ret).c_str());
}

bool onvifStream::stream_timerhandle(const std::shared_ptr<Session> &session)
{
    if (session->closed)
        return false;
    const uint64_t packets = session->packets.load();
    // Progress starts the count over, so only kStaleTicksToClose silent ticks in a row make a
    // stall.
    if (packets != session->lastPackets) {
        session->lastPackets = packets;
        session->staleTicks = 0;
        return true;
    }
    if (++session->staleTicks >= kStaleTicksToClose) {
        onvifLog(LogCategory::PreviewStatus, "dev(%s:%d) no media for %d ticks \n", m_address.c_str(), m_port,
                 session->staleTicks);
        session->cmd = 2;
        session->stalled = true; // the reader's next wait ends, it tears down and the close reports 204
        return false;
    }
    return true;
}

void onvifStream::close_stream(const std::shared_ptr<Session> &session)
{
    if (session->closed)
        return;
    session->closed = true;
    {
        std::lock_guard<std::mutex> lock(m_sessionLock);
        // stop_process may have emptied the slot already, and a newer session may sit in it by
        // now; that one has to stay.
        if (m_rtspClient == session)
            m_rtspClient.reset();
    }
    // Comes after the slot is free: the report can set off a reconnect, and get_stream refuses
    // while a session is still in place.
    if (session->cmd != 1)
        notify(kStreamClosed);
    onvifLog(LogCategory::PreviewStatus, "dev(%s:%d)Closing the stream.:%p m_cmd=%d\n", m_address.c_str(), m_port,
             static_cast<void *>(session.get()), session->cmd.load());
}

void onvifStream::stop()
{
    // Set first, since msgCallback and notifyData check it: codes and frames already posted are
    // then dropped.
    m_stop = true;
    std::shared_ptr<Session> session;
    {
        std::lock_guard<std::mutex> lock(m_sessionLock);
        session = m_rtspClient;
    }
    if (session) {
        // cmd goes before stopRequested, so the close that follows finds 1 and reports nothing.
        session->cmd = 1;
        session->stopRequested = true;
    }
    onvifLog(LogCategory::PreviewStatus, "stop_onvifStream m_funID=%u m_streamReconnect=%d m_rtspClient=%p \n",
             m_funID.load(), int(m_streamReconnect.load()), static_cast<void *>(session.get()));
    // Also a stream that waits for its device's reconnect lets its registration go at once.
    std::shared_ptr<StreamEvent> loop = StreamEvent::current();
    const uint32_t id = m_funID;
    // On the loop, stop_process runs and the registration goes after it. Without a loop the
    // registration is removed directly, which also releases the reference to the stream that it
    // holds.
    if (loop && id != 0)
        loop->notify_event(id, true);
    else if (id != 0)
        StreamEvent::remove_event(id);
}

void onvifStream::stop_process()
{
    // From here on msgCallback drops each code, and remove_event is not asked for this id again.
    m_funID = 0;
    std::shared_ptr<Session> session;
    {
        std::lock_guard<std::mutex> lock(m_sessionLock);
        session.swap(m_rtspClient);
    }
    onvifLog(LogCategory::PreviewStatus, "dev(%s:%d)stop_process m_rtspClient=%p \n", m_address.c_str(), m_port,
             static_cast<void *>(session.get()));
    if (session) {
        session->cmd = 1;
        session->stopRequested = true; // the reader ends its wait, sends TEARDOWN and closes quietly
    }
}

void onvifStream::notify(int code)
{
    // The code may arise on the reader or the loop thread; the posted call takes it to the I/O
    // thread and keeps the stream alive until it has run.
    auto self = shared_from_this();
    hl::io_service::library().post([self, code] { self->msgCallback(code); });
}

void onvifStream::msgCallback(int code)
{
    if (m_funID == 0 || m_stop)
        return;
    onvifLog(LogCategory::PreviewStatus, "dev(%s:%d) channel %u status %d\n", m_address.c_str(), m_port,
             m_previewParam.channel, code);
    // Codes below 200 go to the log only.
    if (code < 200)
        return;
    if (m_previewParam.status_callback)
        m_previewParam.status_callback(uintptr_t(code), m_previewParam.user_param);
    // The reconnect is asked for after the caller has heard of the close. m_streamReconnect then
    // stays set until get_stream opens the next session.
    if (code == kStreamClosed && m_mainReconn) {
        m_streamReconnect = true;
        m_mainReconn(0);
    }
}

void onvifStream::deliver(std::vector<uint8_t> &frame)
{
    auto self = shared_from_this();
    // The frame is moved, not copied. The reader goes on with a spare, or with an empty vector
    // that has to grow again.
    hl::io_service::library().post([self, f = std::move(frame)]() mutable { self->notifyData(std::move(f)); });
    frame = takeSpare();
}

std::vector<uint8_t> onvifStream::takeSpare()
{
    std::lock_guard<std::mutex> lock(m_spareLock);
    if (m_spare.empty())
        return {};
    std::vector<uint8_t> buffer = std::move(m_spare.back());
    m_spare.pop_back();
    return buffer;
}

void onvifStream::notifyData(std::vector<uint8_t> &&frame)
{
    // The data is valid during the callback only, as the buffer is reused or freed afterwards.
    if (!m_stop && m_previewParam.data_callback)
        m_previewParam.data_callback(frame.data(), uint32_t(frame.size()), m_previewParam.user_param);
    // m_stop is read again because the data callback may have stopped the stream.
    if (!m_mediaSeen && !m_stop) {
        m_mediaSeen = true;
        if (m_onMedia)
            m_onMedia();
    }
    // Delivered frames go back to the reader as the buffers of later ones: no allocation per frame.
    std::lock_guard<std::mutex> lock(m_spareLock);
    // With the pool full the buffer is freed, so a burst of frames does not hold its memory for
    // good.
    if (m_spare.size() < kSpareFrames)
        m_spare.push_back(std::move(frame));
}

} // namespace kxonvif
