// One live stream of one media profile: an RTSP session on libavformat, watched by the stream loop,
// whose frames go out behind the player's frame head on the library's I/O thread.
//
// Threads: the caller's (start_stream, stop_stream); the I/O thread (set_params, get_stream, stop, status
// and data delivery, so both callbacks are serialised with stop); one start thread per (re)start, which
// stays on as the session's reader and makes every blocking libavformat call and the frame assembly;
// the stream loop (ticks, close steps, stop_process).
//
// Deviations from a SET_PARAMETER keep-alive client: libavformat keeps the session alive itself (GET_PARAMETER
// or OPTIONS at half the server's session time-out), and a failed SETUP fails its whole open, so a
// session that does not open is tried once more with video only before it is reported lost. Media go
// interleaved over TCP unless the server answers 461 to that, then over UDP; one open (connect to PLAY)
// is bounded as a whole, not only per read.
#pragma once
#include "session/OnvifRecords.h"
#include "stream/CFrameAssembler.h"

#include <kxnet.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct AVFormatContext;

namespace kxonvif {

struct streamInfo
{
    std::string serviceUrl; // the camera's Media service, for the encoder-settings query
    std::string streamUrl;  // RTSP URI of the profile
    std::string profileToken;
    Profile_info_s profile{}; // the profile's record (tokens of its encoder and sources)
};

/** The encoder-settings query of a stream start (width, height, frame rate of the profile's encoder).
 *  Left unset, or failing, the stream starts with the sizes the stream itself gives. */
class IStreamEncoderQuery
{
public:
    virtual ~IStreamEncoderQuery() = default;
    virtual bool query(int streamType, const streamInfo &info, const std::string &address, int port,
                       const std::string &user, const std::string &password, int &width, int &height,
                       int &frameRate) = 0;
};

/** Statuses of the status callback. */
enum StreamStatus : int
{
    kStreamRequesting = 201, // a session was made, DESCRIBE is about to go out
    kStreamPlaying = 202,    // PLAY was accepted
    kStreamFailed = 203,     // no loop, or a frame could not be assembled
    kStreamClosed = 204      // closed or lost: refused, no media, media stopped, ended
};

class onvifStream : public std::enable_shared_from_this<onvifStream>
{
public:
    static constexpr uint64_t kTickMs = 1000;
    static constexpr int kStaleTicksToClose = 4;
    static constexpr uint64_t kSocketTimeoutMs = 10000;
    /** Bound of one whole RTSP open (connect, DESCRIBE, SETUP, PLAY); past it the stream reports 204. */
    static constexpr uint64_t kOpenTimeoutMs = 20000;

    /** Creates a stream and starts it; returns at once. Ownership: copies the three arguments. */
    static std::shared_ptr<onvifStream> start_stream(const KXNetPreviewParam &preview,
                                                     const KXNetConnectionParam &conn, const streamInfo &info);
    /** Stops the stream: returns once no callback of it can start any more; empties stream. The RTSP
     *  session is torn down by its reader shortly after. Not from the I/O thread's callbacks of it. */
    static void stop_stream(std::shared_ptr<onvifStream> &stream);
    /** Sets the process-wide encoder-settings query (null: none). */
    static void set_encoderQuery(std::shared_ptr<IStreamEncoderQuery> query);
    /** Readers (start threads) still running in the process. */
    static int liveReaders();

    /** The device session's reconnect, called with 0 on the I/O thread after a 204. */
    void set_mainReconn(std::function<void(int)> reconnect);
    /** Called on the I/O thread with the first frame of each RTSP session (the session's media flow). */
    void set_onMedia(std::function<void()> onMedia);
    /** Starts a new session (after a lost one) on a new start thread. */
    void start_connect(bool unused);
    /** True while a lost stream waits for its device session to call start_connect. */
    bool streamReconnect() const { return m_streamReconnect.load(); }

    onvifStream() = default;
    ~onvifStream();

private:
    struct Session; // one RTSP session: its reader's flags and counters

    void set_params(const KXNetPreviewParam &preview, const std::string &address, int port,
                    const std::string &user, const std::string &password, const streamInfo &info);
    void start();
    bool get_stream();
    void stop();
    void stop_process();
    void close_stream(const std::shared_ptr<Session> &session);
    bool stream_timerhandle(const std::shared_ptr<Session> &session);
    void readSession(const std::shared_ptr<Session> &session);
    int openInput(const std::shared_ptr<Session> &session, const char *mediaTypes, AVFormatContext *&fmt);
    void readPackets(const std::shared_ptr<Session> &session, AVFormatContext *fmt);
    void notify(int code);
    void msgCallback(int code);
    void notifyData(std::vector<uint8_t> &&frame);
    /** Posts a finished frame for delivery and leaves a spare buffer in its place (reader thread). */
    void deliver(std::vector<uint8_t> &frame);
    std::vector<uint8_t> takeSpare();

    // Copies of the start arguments (set on the I/O thread before the first start thread runs).
    KXNetPreviewParam m_previewParam{};
    std::string m_address;
    int m_port = 0;
    std::string m_user;
    std::string m_password;
    streamInfo m_info;
    std::string m_url;       // the stream address aimed at the login host, without credentials
    std::string m_loggedUrl; // the same for log lines

    std::atomic<uint32_t> m_funID{0};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_streamReconnect{false};
    std::function<void(int)> m_mainReconn; // I/O thread
    std::function<void()> m_onMedia;       // I/O thread
    bool m_mediaSeen = false;              // I/O thread: this session delivered a frame

    std::mutex m_sessionLock;
    std::shared_ptr<Session> m_rtspClient; // the current session, or null

    CFrameAssembler m_assembler; // the reader's
    static constexpr size_t kSpareFrames = 8;
    std::mutex m_spareLock;
    std::vector<std::vector<uint8_t>> m_spare; // delivered frames' buffers, for the reader to reuse
};

} // namespace kxonvif
