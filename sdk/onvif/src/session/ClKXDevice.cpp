/*
 * Keeps one login session with an ONVIF camera. A tracked thread connects, reads the camera's
 * capabilities and profiles by SOAP into a new Records object and publishes it; video, snapshot,
 * PTZ and parameter calls then work on the last published snapshot and fail while the session is
 * not connected. Status changes from that thread are posted to the library's io_service, where
 * msgCallback switches the session to connected and tells the caller. A lost stream calls
 * reconnect, which wakes the same thread for another attempt. Records, streams, the PTZ object and
 * the clock reading each have their own lock. A session begins with login and must end with
 * logout, because the thread holds a reference until m_stop is set.
 */
#include "session/ClKXDevice.h"

#include "OnvifLog.h"
#include "OnvifProxyGuard.h"
#include "SearchDev.h"
#include "event/KXAlarm.h"
#include "hl/io_service.h"
#include "hl/thread.h"
#include "http/HttpClient.h"
#include "http/ServiceUri.h"
#include "param/ParamDevice.h"
#include "param/ParamDispatch.h"
#include "session/LocalTimeZone.h"

#include "soapDeviceBindingProxy.h"
#include "soapMedia2BindingProxy.h"
#include "soapMediaBindingProxy.h"
#include "soapPTZBindingProxy.h"

#include <kxcommon/TimeScale.h>
#include <kxonvif.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kxonvif {

// Shared by all sessions, so a stream index is unique across cameras. start_video increments
// before use, so the first index is 1 and cannot be mistaken for its failure value -1.
std::atomic<int> ClKXDevice::s_seq{0};

namespace {

constexpr unsigned kSnapshotTimeoutSeconds = 30;

template <class Proxy> using Guard = OnvifProxyGuard<Proxy>;

// Connect threads still running: the library is released only after they ended, so none outlives it.
std::mutex g_threadsLock;
// Notified under g_threadsLock whenever the count below drops; waitConnectThreads sleeps on it.
std::condition_variable g_threadsChanged;
// Raised before a thread is started, not by the thread itself, so a waiter cannot read zero while
// a start is still under way.
int g_liveThreads = 0;

} // namespace

// Begins with an empty Records object, so records() has something to return before the first
// attempt and its readers need no null check.
ClKXDevice::ClKXDevice() : m_records(std::make_shared<Records>()) {}

ClKXDevice::~ClKXDevice()
{
    onvifLog(LogCategory::PreviewStatus, "delete ClKXDevice %p", static_cast<void *>(this));
}

// Returns before the camera has been contacted. The rest runs on the io_service, and the posted
// handler holds a reference to the device until set_params has run. Null strings are stored as
// empty ones.
std::shared_ptr<ClKXDevice> ClKXDevice::login(const KXNetConnectionParam &param)
{
    auto device = std::make_shared<ClKXDevice>();
    device->m_address = param.ip_or_id ? param.ip_or_id : "";
    device->m_port = int(param.port);
    device->m_user = param.user ? param.user : "";
    device->m_password = param.password ? param.password : "";
    device->m_param = param;
    device->m_alarm = KXAlarm::start_alarm();
    hl::io_service::library().post([device, param] { device->set_params(param); });
    return device;
}

// Leaves its argument unused, as login has already copied the values into the members. It then
// starts the connect thread, so it must run once per session.
void ClKXDevice::set_params(const KXNetConnectionParam &)
{
    // The copied struct still carries the caller's bare pointers. Aiming them at the session's own
    // strings keeps them valid after the caller frees its own; the three strings must not be
    // changed from here on.
    m_param.ip_or_id = m_address.c_str();
    m_param.user = m_user.c_str();
    m_param.password = m_password.c_str();
    // Needs the device to be owned by a shared_ptr already, which login sees to. The thread takes
    // a copy of this reference, so the session outlives its loop.
    auto self = shared_from_this();
    {
        std::lock_guard<std::mutex> lock(g_threadsLock);
        ++g_liveThreads;
    }
    auto ended = [] {
        std::lock_guard<std::mutex> lock(g_threadsLock);
        --g_liveThreads;
        g_threadsChanged.notify_all();
    };
    try {
        // The lambda is mutable because it gives up its own reference in the body.
        hl::thread::startTracked([self, ended]() mutable {
            self->connectLoop();
            // Dropped before ended() lowers the count. If this was the last reference, the
            // destructor runs first, and a waiter that sees zero knows this thread has finished
            // with its device.
            self.reset();
            ended();
        });
    } catch (const std::exception &error) {
        // The thread did not start, so nobody else will take back the increment above; without
        // this waitConnectThreads would run into its timeout.
        ended();
        onvifLog(LogCategory::MsgStatus, "dev(%s:%d) no connect thread: %s", m_address.c_str(), m_port,
                 error.what());
        // Called directly instead of through notify, since login already runs this method on the
        // io_service.
        msgCallback(kDeviceFailed);
    }
}

// Returns true as soon as no connect thread is left, at once if there is none, and false if some
// still run after timeoutMs. It does not stop them: the sessions must have been logged out before.
bool ClKXDevice::waitConnectThreads(unsigned timeoutMs)
{
    std::unique_lock<std::mutex> lock(g_threadsLock);
    return g_threadsChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return g_liveThreads == 0; });
}

// Takes the session away from the caller: the pointer passed in is empty afterwards, and a null
// one is ignored. The actual stop runs later on the io_service.
void ClKXDevice::logout(std::shared_ptr<ClKXDevice> &device)
{
    if (!device)
        return;
    // Open streams would keep reporting to a caller that let the session go: stop them first.
    std::vector<int> indexes;
    {
        // Only the indexes are collected under the lock. stop_video takes the same mutex and
        // erases from the map, so calling it from inside this loop would deadlock.
        std::lock_guard<std::mutex> lock(device->m_streamLock);
        for (const auto &entry : device->m_streams)
            indexes.push_back(entry.first);
    }
    for (int index : indexes)
        device->stop_video(index);
    std::shared_ptr<ClKXDevice> self = std::move(device);
    // The handler's copy keeps the device alive until stop() has run, even if the caller held the
    // last reference.
    hl::io_service::library().post([self] { self->stop(); });
}

void ClKXDevice::stop()
{
    // Set before the wake below, so that the connect thread, once woken, finds the flag and leaves
    // its loop instead of going back to sleep.
    m_stop = true;
    m_connectNeeded = false;
    m_param.status_callback = nullptr;
    m_param.alarm_callback = nullptr;
    m_alarm->stop();
    m_wake.Set();
    onvifLog(LogCategory::PreviewStatus, "stop");
}

// Builds the address to call from the login address and port and what the camera reported. The
// result can be empty, which several callers check before they send anything.
std::string ClKXDevice::serviceUrl(const char *reported) const
{
    return SearchDev::serviceUrl(m_address, m_port, reported);
}

// Hands out a reference to the current snapshot. The lock covers only the pointer copy; the caller
// then reads without a lock, and its snapshot stays alive even when publish replaces it meanwhile.
std::shared_ptr<const ClKXDevice::Records> ClKXDevice::records() const
{
    std::lock_guard<std::mutex> lock(m_recordsLock);
    return m_records;
}

// Swaps the pointer and leaves the old object untouched for its readers. For that to hold, nobody
// may change a Records object once it has been published.
void ClKXDevice::publish(std::shared_ptr<const Records> next)
{
    std::lock_guard<std::mutex> lock(m_recordsLock);
    m_records = std::move(next);
}

// Returns true after the full pause and false once the session is stopped. Other wakes do not
// shorten the pause: the remaining time is worked out again from the steady clock, which changes
// of the system time do not affect.
bool ClKXDevice::pauseUnlessStopped(unsigned ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kxcommon::scaledMs(ms));
    while (!m_stop) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until)
            return true;
        // The cast rounds down, so a remainder of less than a millisecond would become a wait of
        // 0; the added 1 prevents that. With exactly 600 ms left it waits 601.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1;
        // Consuming the wake loses nothing, because a reconnect request is kept in m_connectNeeded
        // and m_streamLost. The wake of a stop stays set, so later waits return at once.
        if (m_wake.Wait(unsigned(left)) && !m_stop)
            m_wake.Reset();
    }
    return false;
}

// Each pass pauses if a stream was lost, connects if that is needed, starts the alarm side if
// connected, and then sleeps until kPauseMs has passed or a wake arrives. A failed attempt leaves
// m_connectNeeded set, so the next pass tries again.
void ClKXDevice::connectLoop()
{
    while (!m_stop) {
        // Read and cleared in one step, so a loss reported during the pause below is kept for the
        // next pass.
        if (m_streamLost.exchange(false)) {
            // Waits the current length and doubles the stored one for the next loss, with kPauseMs
            // as the ceiling: 500 is followed by 1000 and then 2000 as long as kPauseMs is not
            // smaller.
            const unsigned pause = m_lostPauseMs;
            m_lostPauseMs = std::min(pause * 2, kPauseMs);
            if (!pauseUnlessStopped(pause))
                break;
        }
        if (m_connectNeeded) {
            // A new object for every attempt, because the previous one may still be in the hands
            // of readers.
            auto next = std::make_shared<Records>();
            const bool ok = connectAttempt(*next);
            // Published after failed attempts as well, and before the notice is posted, so whoever
            // reacts to the notice reads the records of this attempt.
            publish(next);
            if (m_stop)
                break;
            if (!ok)
                notify(kDeviceFailed);
            else if (m_connectNeeded) {
                // Only posts the change. m_connected and m_connectNeeded are switched later, when
                // msgCallback runs. A stop() since the check above has cleared m_connectNeeded,
                // and then no connected notice is sent.
                notify(kDeviceConnected);
                // Once a session: a camera whose streams keep failing is not re-clocked per attempt.
                if (!m_clockSet) {
                    // Set before the call, so a camera that refuses the new time is not asked
                    // again on the next connect either.
                    m_clockSet = true;
                    setClock(*next);
                }
                // PTZControl and GetPresets set up and use the same m_ptz from other threads, so
                // it may only be touched under this lock.
                std::lock_guard<std::mutex> lock(m_ptzLock);
                m_ptz.init(serviceUrl(next->caps.ptz.XAddr), m_address, m_port, m_user, m_password, next->caps,
                           next->profiles[0]);
            }
        }
        // Renews a pushed subscription; a pull point only gets its pull thread started, which pulls at
        // the camera's pace rather than this loop's.
        if (m_connected && !m_stop)
            m_alarm->start();
        // A wake that was not a stop is consumed, so the next pause lasts its full length again.
        if (m_wake.Wait(unsigned(kxcommon::scaledMs(kPauseMs))) && !m_stop)
            m_wake.Reset();
    }
    std::shared_ptr<KXAlarm> alarm = m_alarm; // the session keeps its own pointer for late handlers
    KXAlarm::stop_alarm(alarm);
}

// Fills the records in a fixed order: capabilities first, as they give the Media address, then
// Media, then Media2 on top of the same profiles. One of the two media services is enough for
// success. Stream addresses come from Media alone, so with Media2 only, start_video returns -1.
bool ClKXDevice::connectAttempt(Records &next)
{
    m_loginRefused = false;
    notify(kDeviceConnecting);
    if (!get_Caps(next.caps))
        return false;
    bool ok = false;
    if (next.caps.media.XAddr[0])
        ok = get_mediaConfig(next);
    // After a refused login the same account is not sent to yet another service. Otherwise Media2
    // is tried even if Media failed.
    if (!m_loginRefused && get_media2Config(next))
        ok = true;
    return ok;
}

// Copies the sections of the reply that have an address; the others stay as the caller passed
// them, and an empty XAddr is how the other methods recognise a missing service. Returns false
// only if the request itself fails.
bool ClKXDevice::get_Caps(NVC_capa_s &out)
{
    Guard<DeviceBindingProxy> guard(m_address, m_port, m_user, m_password);
    // Built from the login data, because no address reported by the camera is known at this point.
    const std::string url = "http://" + m_address + ":" + std::to_string(m_port) + "/onvif/device_service";
    guard.prepare(false);
    _tds__GetCapabilities request;
    _tds__GetCapabilitiesResponse response;
    if (guard.proxy().GetCapabilities(url.c_str(), nullptr, &request, response) != SOAP_OK ||
        !response.Capabilities) {
        onvifLog(LogCategory::PreviewStatus, "dev(%s:%d) GetCapabilities: %s", m_address.c_str(), m_port,
                 soapErrorText(guard.context()).c_str());
        // A camera that protects even this request by HTTP refused the account.
        if (guard.context()->error == 401) {
            // The caller hears of both the refusal and the failed attempt: returning false makes
            // connectLoop send kDeviceFailed after this notice. The loop goes on trying with the
            // same account.
            m_loginRefused = true;
            notify(kDeviceLoginRefused);
        }
        return false;
    }
    const tt__Capabilities &caps = *response.Capabilities;
    // Optional values arrive as pointers. A missing one leaves the record's field alone instead of
    // writing 0 for it.
    auto flag = [](uint8_t &out, const bool *value) {
        if (value)
            out = *value ? 1 : 0;
    };
    if (caps.Analytics && !caps.Analytics->XAddr.empty()) {
        copyField(out.analytics.XAddr, caps.Analytics->XAddr);
        out.analytics.RuleSupport = caps.Analytics->RuleSupport;
        out.analytics.AnalyticsModuleSupport = caps.Analytics->AnalyticsModuleSupport;
    }
    if (caps.Device && !caps.Device->XAddr.empty()) {
        DeviceCapa &d = out.device;
        copyField(d.XAddr, caps.Device->XAddr);
        if (const tt__NetworkCapabilities *n = caps.Device->Network) {
            flag(d.IPFilter, n->IPFilter);
            flag(d.ZeroConfiguration, n->ZeroConfiguration);
            flag(d.IPVersion6, n->IPVersion6);
            flag(d.DynDNS, n->DynDNS);
        }
        if (const tt__SystemCapabilities *s = caps.Device->System) {
            d.DiscoveryResolve = s->DiscoveryResolve;
            d.DiscoveryBye = s->DiscoveryBye;
            d.RemoteDiscovery = s->RemoteDiscovery;
            d.SystemBackup = s->SystemBackup;
            d.SystemLogging = s->SystemLogging;
            d.FirmwareUpgrade = s->FirmwareUpgrade;
        }
        // Must come after the copy of the device address above, which the probe reads from the
        // same record.
        probeUsers(out);
    }
    if (caps.Events && !caps.Events->XAddr.empty()) {
        copyField(out.events.XAddr, caps.Events->XAddr);
        out.events.WSSubscriptionPolicySupport = caps.Events->WSSubscriptionPolicySupport;
        out.events.WSPullPointSupport = caps.Events->WSPullPointSupport;
        out.events.WSPausableSubscriptionManagerInterfaceSupport =
            caps.Events->WSPausableSubscriptionManagerInterfaceSupport;
    }
    if (caps.Imaging && !caps.Imaging->XAddr.empty())
        copyField(out.imaging.XAddr, caps.Imaging->XAddr);
    if (caps.Media && !caps.Media->XAddr.empty()) {
        copyField(out.media.XAddr, caps.Media->XAddr);
        if (const tt__RealTimeStreamingCapabilities *s = caps.Media->StreamingCapabilities) {
            flag(out.media.RTPMulticast, s->RTPMulticast);
            flag(out.media.RTP_TCP, s->RTP_USCORETCP);
            flag(out.media.RTP_RTSP_TCP, s->RTP_USCORERTSP_USCORETCP);
        }
    }
    if (caps.PTZ && !caps.PTZ->XAddr.empty())
        copyField(out.ptz.XAddr, caps.PTZ->XAddr);
    return true;
}

// Tries to read the user list and notes whether that worked; GetDevPages passes the result on as
// user_admin. Every failure counts as not readable, a network error as much as a missing right.
void ClKXDevice::probeUsers(const NVC_capa_s &caps)
{
    Guard<DeviceBindingProxy> guard(m_address, m_port, m_user, m_password);
    const std::string url = serviceUrl(caps.device.XAddr);
    guard.prepare(true);
    _tds__GetUsers request;
    _tds__GetUsersResponse response;
    m_userListReadable = !url.empty() && guard.proxy().GetUsers(url.c_str(), nullptr, &request, response) == SOAP_OK;
}

// Reads the profiles and then asks for an RTSP address for each of them. Returns true if at least
// one address came back. Profile records already filled stay in next even when it returns false.
bool ClKXDevice::get_mediaConfig(Records &next)
{
    Guard<MediaBindingProxy> guard(m_address, m_port, m_user, m_password);
    const std::string url = serviceUrl(next.caps.media.XAddr);
    if (url.empty())
        return false;
    guard.prepare(true);
    _trt__GetProfiles request;
    _trt__GetProfilesResponse response;
    if (guard.proxy().GetProfiles(url.c_str(), nullptr, &request, response) != SOAP_OK) {
        onvifLog(LogCategory::PreviewStatus, "dev(%s:%d) GetProfiles: %s", m_address.c_str(), m_port,
                 soapErrorText(guard.context()).c_str());
        if (isLoginRefusal(guard.context())) {
            m_loginRefused = true;
            notify(kDeviceLoginRefused);
        }
        return false;
    }
    // Only the first kProfiles profiles get a record, although the loop below asks for the address
    // of each one. A null entry leaves its record empty and does not move the later ones up.
    for (int i = 0; i < kProfiles && i < int(response.Profiles.size()); ++i)
        if (response.Profiles[i])
            fillMediaProfile(next.profiles[i], *response.Profiles[i]);
    std::vector<std::string> uris;
    bool any = false;
    for (const tt__Profile *profile : response.Profiles) {
        std::string uri;
        if (profile) {
            guard.prepare(true);
            _trt__GetStreamUri uriRequest;
            // The request holds bare pointers to setup and transport, so both must live until
            // GetStreamUri has returned.
            tt__StreamSetup setup;
            tt__Transport transport;
            transport.Protocol = tt__TransportProtocol__RTSP;
            setup.Stream = tt__StreamType__RTP_Unicast;
            setup.Transport = &transport;
            uriRequest.StreamSetup = &setup;
            uriRequest.ProfileToken = profile->token;
            _trt__GetStreamUriResponse uriResponse;
            if (guard.proxy().GetStreamUri(url.c_str(), nullptr, &uriRequest, uriResponse) == SOAP_OK &&
                uriResponse.MediaUri)
                uri = uriResponse.MediaUri->Uri;
        }
        if (!uri.empty()) {
            any = true;
            // Addresses may contain a user name and password, so they are masked before they reach
            // the log.
            onvifLog(LogCategory::PreviewStatus, "get stream url:%s", maskUserinfo(uri).c_str());
        }
        // An empty slot keeps stream index and profile index the same.
        uris.push_back(uri);
    }
    // If the second of three profiles gives no address, the list is first, empty, third:
    // start_video refuses type 1, while type 2 still reaches the third profile.
    next.streamUris = std::move(uris);
    return any;
}

// Looks for Media2 in the service list, recognising it by "media2" in the address in any letter
// case, and takes the first address whose GetProfiles succeeds. Returns false if there is none.
bool ClKXDevice::get_media2Config(Records &next)
{
    // Filled with copies, because the reply and the guard it came through are gone at the end of
    // the block below.
    std::vector<std::string> media2Addresses;
    {
        Guard<DeviceBindingProxy> guard(m_address, m_port, m_user, m_password);
        const std::string url = "http://" + m_address + ":" + std::to_string(m_port) + "/onvif/device_service";
        guard.prepare(true);
        _tds__GetServices request;
        request.IncludeCapability = false;
        _tds__GetServicesResponse response;
        if (guard.proxy().GetServices(url.c_str(), nullptr, &request, response) != SOAP_OK) {
            if (isLoginRefusal(guard.context()) && !m_loginRefused) {
                m_loginRefused = true;
                notify(kDeviceLoginRefused);
            }
            return false;
        }
        for (const tds__Service *service : response.Service)
            if (service && SearchDev::strcasestr(service->XAddr.c_str(), "media2"))
                media2Addresses.push_back(service->XAddr);
    }
    for (const std::string &address : media2Addresses) {
        // Clears what a previous address of this loop left in the record.
        std::memset(&next.caps.media2, 0, sizeof next.caps.media2);
        copyField(next.caps.media2.XAddr, address);
        const std::string url = serviceUrl(next.caps.media2.XAddr);
        if (url.empty())
            continue;
        Guard<Media2BindingProxy> guard(m_address, m_port, m_user, m_password);
        guard.prepare(true);
        _tr2__GetProfiles request;
        // Without a type a camera leaves the configurations out.
        request.Type.push_back("All");
        _tr2__GetProfilesResponse response;
        if (guard.proxy().GetProfiles(url.c_str(), nullptr, &request, response) != SOAP_OK)
            continue;
        // Matches by position, not by token: Media2 profile 1 goes into the record that Media
        // profile 1 has filled. The encoder and source fields are then overwritten, while the
        // Media token stays in its own field.
        for (int i = 0; i < kProfiles && i < int(response.Profiles.size()); ++i)
            if (response.Profiles[i])
                fillMedia2Profile(next.profiles[i], *response.Profiles[i]);
        return true;
    }
    return false;
}

namespace {

// Used for profiles of both media services. A part the camera left out is skipped, so values from
// Media survive when Media2 does not repeat them.
template <class Source> void fillSourceAndAnalytics(Profile_info_s &r, const Source *video, const tt__AudioSourceConfiguration *audio,
                                                  const tt__VideoAnalyticsConfiguration *analytics,
                                                  const tt__PTZConfiguration *ptz, const tt__MetadataConfiguration *metadata)
{
    if (video) {
        copyField(r.videoSourceToken, video->token);
        copyField(r.videoSourceName, video->Name);
        copyField(r.videoSourceSourceToken, video->SourceToken);
    }
    if (audio) {
        copyField(r.audioSourceToken, audio->token);
        copyField(r.audioSourceName, audio->Name);
        copyField(r.audioSourceSourceToken, audio->SourceToken);
    }
    if (analytics) {
        copyField(r.analyticsToken, analytics->token);
        copyField(r.analyticsName, analytics->Name);
    }
    if (ptz) {
        copyField(r.ptzToken, ptz->token);
        copyField(r.ptzName, ptz->Name);
        copyField(r.ptzNodeToken, ptz->NodeToken);
    }
    if (metadata) {
        copyField(r.metadataToken, metadata->token);
        copyField(r.metadataName, metadata->Name);
    }
}

// Media2 names the encoding; the record keeps its number, so an H.265 stream is not taken for the H.264
// one Media may have reported. Names not listed leave the number as it was.
struct EncodingName
{
    const char *name;
    VideoEncodingNumber number;
};
const EncodingName kEncodingNames[] = {
    {"JPEG", kEncodingJpeg}, {"MPV4-ES", kEncodingMpeg4}, {"MPEG4", kEncodingMpeg4},
    {"H264", kEncodingH264}, {"H265", kEncodingH265},
};

// Keeps the camera's name in every case but changes the number only for a listed one. "h265" gives
// kEncodingH265, as letter case is ignored; "AV1" would be stored as a name beside the old number.
void fillEncoding(Profile_info_s &r, const std::string &name)
{
    copyField(r.videoEncodingName, name);
    for (const EncodingName &row : kEncodingNames)
        if (strcasecmp(row.name, name.c_str()) == 0)
            r.videoEncoding = row.number;
}

// Prefers the encoder's resolution, then the bounds of the video source. With neither, the size is
// set to 0 x 0 on purpose, so that 1920 x 1080 from an earlier fill does not pass for the current
// size.
void fillSize(Profile_info_s &r, const tt__VideoResolution *resolution, const tt__VideoSourceConfiguration *source)
{
    if (resolution) {
        r.width = uint16_t(resolution->Width);
        r.height = uint16_t(resolution->Height);
    } else if (source && source->Bounds) {
        r.width = uint16_t(source->Bounds->width);
        r.height = uint16_t(source->Bounds->height);
    } else
        r.width = r.height = 0;
}

} // namespace

void ClKXDevice::fillMediaProfile(Profile_info_s &r, const tt__Profile &p)
{
    copyField(r.mediaToken, p.token);
    copyField(r.mediaName, p.Name);
    fillSourceAndAnalytics(r, p.VideoSourceConfiguration, p.AudioSourceConfiguration, p.VideoAnalyticsConfiguration,
                           p.PTZConfiguration, p.MetadataConfiguration);
    if (const tt__VideoEncoderConfiguration *e = p.VideoEncoderConfiguration) {
        copyField(r.videoEncoderToken, e->token);
        copyField(r.videoEncoderName, e->Name);
        // The number of the generated enum is stored as it is. fillMedia2Profile may replace it
        // later through the encoding name.
        r.videoEncoding = uint8_t(e->Encoding);
        if (e->RateControl)
            r.frameRateLimit = float(e->RateControl->FrameRateLimit);
        fillSize(r, e->Resolution, p.VideoSourceConfiguration);
    }
    if (const tt__AudioEncoderConfiguration *a = p.AudioEncoderConfiguration) {
        copyField(r.audioEncoderToken, a->token);
        copyField(r.audioEncoderName, a->Name);
        r.audioEncoding = uint8_t(a->Encoding);
    }
}

// Runs after fillMediaProfile on the same record when both services answer, so its values win. A
// profile without configurations adds only its token and name.
void ClKXDevice::fillMedia2Profile(Profile_info_s &r, const tr2__MediaProfile &p)
{
    copyField(r.media2Token, p.token);
    copyField(r.media2Name, p.Name);
    const tr2__ConfigurationSet *set = p.Configurations;
    if (!set)
        return;
    fillSourceAndAnalytics(r, set->VideoSource, set->AudioSource, set->Analytics, set->PTZ, set->Metadata);
    if (const tt__VideoEncoder2Configuration *e = set->VideoEncoder) {
        copyField(r.videoEncoderToken, e->token);
        copyField(r.videoEncoderName, e->Name);
        fillEncoding(r, e->Encoding);
        if (e->RateControl) {
            r.frameRateLimit = e->RateControl->FrameRateLimit;
            r.bitrateLimit = e->RateControl->BitrateLimit;
        }
        fillSize(r, e->Resolution, set->VideoSource);
    }
    if (const tt__AudioEncoder2Configuration *a = set->AudioEncoder) {
        copyField(r.audioEncoderToken, a->token);
        copyField(r.audioEncoderName, a->Name);
        // Only the name is stored here; audioEncoding keeps the number that Media gave, if there
        // was one.
        copyField(r.audioEncodingName, a->Encoding);
    }
}

// Returns a copy made under the lock, so zone and marker belong to the same reading.
ClKXDevice::ClockReading ClKXDevice::clockReading() const
{
    std::lock_guard<std::mutex> lock(m_clockLock);
    return m_clock;
}

// Sends this computer's UTC time and time zone to the camera and then reads the camera's clock
// back into m_clock. It reports nothing to its caller: a failure is at most logged and does not
// affect the connection.
void ClKXDevice::setClock(const Records &records)
{
    if (m_stop)
        return;
    const std::string url = serviceUrl(records.caps.device.XAddr);
    if (url.empty())
        return;
    Guard<DeviceBindingProxy> guard(m_address, m_port, m_user, m_password);
    const std::time_t now = std::time(nullptr);
    char zone[32] = {};
    try {
        // Can throw. In that case the method ends before anything has been sent, and the camera's
        // clock stays as it is.
        posixZoneText(zone, sizeof zone, now);
    } catch (const std::exception &error) {
        onvifLog(LogCategory::PreviewStatus, "clock: %s", error.what());
        return;
    }
    // The alarm side gets the zone before the request goes out, so it has it whatever the camera
    // answers.
    if (zone[0])
        m_alarm->setTimeZone(zone);
    std::tm utc{};
    gmtime_r(&now, &utc);
    tt__Date date;
    // tm_year counts from 1900 and tm_mon from 0: 125 and 0 become year 2025 and month 1.
    date.Year = utc.tm_year + 1900;
    date.Month = utc.tm_mon + 1;
    date.Day = utc.tm_mday;
    tt__Time time;
    time.Hour = utc.tm_hour;
    time.Minute = utc.tm_min;
    time.Second = utc.tm_sec;
    tt__DateTime dateTime;
    dateTime.Date = &date;
    dateTime.Time = &time;
    tt__TimeZone timeZone;
    timeZone.TZ = zone;
    _tds__SetSystemDateAndTime request;
    request.DateTimeType = tt__SetDateTimeType__Manual;
    request.DaylightSavings = false;
    request.TimeZone = &timeZone;
    request.UTCDateTime = &dateTime;
    _tds__SetSystemDateAndTimeResponse response;
    guard.prepare(true);
    // A refusal is only logged. The reading below still takes place and then shows the time
    // settings the camera kept.
    if (guard.proxy().SetSystemDateAndTime(url.c_str(), nullptr, &request, response) != SOAP_OK)
        onvifLog(LogCategory::PreviewStatus, "dev(%s:%d) SetSystemDateAndTime: %s", m_address.c_str(), m_port,
                 soapErrorText(guard.context()).c_str());
    // Read back what the camera made of it, with the marker of its raw reply.
    CKXParamSystemTime clock;
    clock.init(url, m_address, m_port, m_user, m_password, records.profiles[1]);
    uint8_t record[CKXParamSystemTime::kSize] = {};
    // If the reading fails, m_clock keeps its former content.
    if (!clock.Get_Dev_SystemDateTime(record))
        return;
    // Taken only after the network calls, so clockReading does not have to wait for the camera.
    std::lock_guard<std::mutex> lock(m_clockLock);
    m_clock.read = true;
    m_clock.zone = getText(record + CKXParamSystemTime::kZoneOffset, CKXParamSystemTime::kZoneWidth);
    m_clock.marker = record[CKXParamSystemTime::kMarkerOffset] != 0;
}

// Moves a status from the connect thread to the io_service. The handler keeps the session alive
// until it has run, and msgCallback checks m_stop at that time, so a notice still queued at logout
// is dropped.
void ClKXDevice::notify(int status)
{
    auto self = shared_from_this();
    hl::io_service::library().post([self, status] { self->msgCallback(status); });
}

// Updates the session's state first and then calls the user's status callback, which therefore
// sees the new state. After a stop it does neither.
void ClKXDevice::msgCallback(int status)
{
    if (m_stop)
        return;
    if (status == kDeviceFailed)
        m_connected = false;
    if (status == kDeviceConnected) {
        // Must come before m_connected is set: connectLoop calls m_alarm->start() as soon as it
        // sees that flag, and the alarm object needs its address and account by then.
        m_alarm->init(m_address, m_port, m_user, m_password, m_param.alarm_callback, m_param.user_param,
                      capabilities().events);
        m_connected = true;
        // Ends the attempt that connectLoop treats as pending until now.
        m_connectNeeded = false;
        // The session loop may have passed its event start before this ran: wake it, or the camera's
        // events would wait for its next pause.
        m_wake.Set();
        std::lock_guard<std::mutex> lock(m_streamLock);
        for (auto &entry : m_streams)
            if (entry.second->streamReconnect())
                entry.second->start_connect(false);
    }
    onvifLog(LogCategory::PreviewStatus, "dev(%s,%d) %d", m_address.c_str(), m_port, status);
    // The stream lock taken above has been released by now, so the callback may call start_video
    // or stop_video without blocking on it.
    if (m_param.status_callback)
        m_param.status_callback(uint32_t(status), m_param.user_param);
}

// Called through the handler that start_video gives each stream. It reports the failure and leaves
// the new attempt to the connect thread; m_streamLost makes that thread pause first, so a stream
// that keeps failing does not cause a rush of logins.
void ClKXDevice::reconnect()
{
    msgCallback(kDeviceFailed);
    // Repeated here because msgCallback returns before clearing it once the session is stopped.
    m_connected = false;
    m_connectNeeded = true;
    m_streamLost = true;
    // Comes after the flags, so the woken thread finds the request.
    m_wake.Set();
    onvifLog(LogCategory::PreviewStatus, "dev(%s:%d)stream reconnect:%p", m_address.c_str(), m_port,
             static_cast<void *>(this));
}

// Starts a stream for one profile and returns the index that stop_video expects, or -1. All checks
// use one snapshot, so the address and the profile belong to the same connect attempt.
int ClKXDevice::start_video(const KXNetPreviewParam &param)
{
    if (!m_connected)
        return -1;
    const std::shared_ptr<const Records> r = records();
    const std::vector<std::string> &uris = r->streamUris;
    // Only the three profiles the session keeps have a record to go with their stream.
    const unsigned type = param.stream_type;
    if (type >= unsigned(kProfiles) || type >= uris.size() || uris[type].empty() || !r->caps.media.XAddr[0])
        return -1;
    streamInfo info;
    info.serviceUrl = serviceUrl(r->caps.media.XAddr);
    info.streamUrl = uris[type];
    info.profileToken = r->profiles[type].mediaToken;
    info.profile = r->profiles[type];
    std::shared_ptr<onvifStream> stream = onvifStream::start_stream(param, m_param, info);
    if (!stream)
        return -1;
    // The device owns its streams through m_streams. A strong reference in their handlers would
    // close a circle, and neither side would be freed.
    std::weak_ptr<ClKXDevice> weak = shared_from_this();
    stream->set_mainReconn([weak](int) {
        if (auto self = weak.lock())
            self->reconnect();
    });
    stream->set_onMedia([weak] {
        if (auto self = weak.lock())
            self->streamMediaFlows();
    });
    std::lock_guard<std::mutex> lock(m_streamLock);
    const int index = ++s_seq;
    onvifLog(LogCategory::PreviewStatus, "dev(%s:%d) index=%d start_video", m_address.c_str(), m_port, index);
    m_streams[index] = std::move(stream);
    return index;
}

// Stops a stream and forgets its index. An unknown or already removed index is ignored.
void ClKXDevice::stop_video(int index)
{
    std::shared_ptr<onvifStream> stream;
    {
        std::lock_guard<std::mutex> lock(m_streamLock);
        auto it = m_streams.find(index);
        if (it == m_streams.end())
            return;
        // This reference keeps the stream alive after the lock is released, even if another call
        // erases the entry meanwhile.
        stream = it->second;
    }
    onvifLog(LogCategory::PreviewStatus, "dev(%s:%d) index=%d stop_video", m_address.c_str(), m_port, index);
    // Runs without m_streamLock, so a stream that is slow to stop does not hold up start_video or
    // the reconnects in msgCallback.
    onvifStream::stop_stream(stream);
    std::lock_guard<std::mutex> lock(m_streamLock);
    m_streams.erase(index);
}

// Asks the camera for its snapshot address and starts the download. True means only that the
// download was started: the file is written later by picture_callback, and failures there are not
// reported back.
bool ClKXDevice::SnapShot(const KXNetDevCaptureParam *param)
{
    const std::shared_ptr<const Records> r = records();
    if (!param || !m_connected || !r->caps.media.XAddr[0])
        return false;
    const std::string url = serviceUrl(r->caps.media.XAddr);
    // Takes the second profile if the camera has one, else the first.
    const Profile_info_s &profile = r->profiles[1].mediaToken[0] ? r->profiles[1] : r->profiles[0];
    Guard<MediaBindingProxy> guard(m_address, m_port, m_user, m_password);
    guard.prepare(true);
    _trt__GetSnapshotUri request;
    request.ProfileToken = profile.mediaToken;
    _trt__GetSnapshotUriResponse response;
    if (url.empty() || guard.proxy().GetSnapshotUri(url.c_str(), nullptr, &request, response) != SOAP_OK ||
        !response.MediaUri)
        return false;
    ServiceUri uri;
    // Any scheme but plain http is turned down here.
    if (!parseServiceUri(response.MediaUri->Uri, uri) || uri.scheme != "http")
        return false;
    // The password goes only to the host the user logged in to.
    pinToLoginHost(uri, m_address);
    http_client::request_param request_param;
    request_param.host = uri.host;
    request_param.port = effectivePort(uri);
    request_param.path = uri.path;
    request_param.user = m_user;
    request_param.password = m_password;
    // The path is a fixed array that may be filled to its last byte, so its length is limited
    // instead of relying on a terminator.
    const std::string fileName(param->path, strnlen(param->path, sizeof param->path));
    // Keeps the session alive until the download has ended or timed out.
    auto self = shared_from_this();
    std::make_shared<http_client::request>()->start(
        request_param, [self, fileName](std::vector<uint8_t> &body) { self->picture_callback(body, fileName); },
        kSnapshotTimeoutSeconds);
    return true;
}

void ClKXDevice::picture_callback(std::vector<uint8_t> &body, const std::string &fileName)
{
    if (m_stop)
        return;
    // Written aside and renamed, so the named file is either absent or the whole picture. Owner-only, like
    // recordings: a camera's picture is not for other accounts on this computer.
    const std::string part = fileName + ".part";
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    bool ok = ::fchmod(fd, 0600) == 0; // a part file left by an earlier run keeps its mode otherwise
    // A write may take only part of the data: with 10000 bytes and a first write of 4096, the next
    // one starts at offset 4096 with 5904 left. An interrupted write is repeated, and a result of
    // 0 counts as failure, so the loop cannot spin.
    for (std::size_t done = 0; ok && done < body.size();) {
        const ssize_t n = ::write(fd, body.data() + done, body.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += ok ? std::size_t(n) : 0;
    }
    // close stands first so that the descriptor is closed even after a failed write. Its own error
    // counts too, since a write error may show up only then.
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(part.c_str(), fileName.c_str()) != 0)
        std::remove(part.c_str());
}

namespace {

// Continuous moves: the direction of pan, tilt and zoom per command, and whether only the zoom moves.
struct MoveRow
{
    // pan, tilt and zoom are signs (-1, 0 or 1) that PTZControl multiplies by the requested speed.
    unsigned command;
    int pan, tilt, zoom;
    bool zoomOnly;
};
// Each command number occurs once, but 3 and 21 mean the same move. Numbers not listed here or
// among the constants below are refused by PTZControl.
const MoveRow kMoves[] = {
    {1, 0, 1, 0, false},   {2, 0, -1, 0, false},  {3, -1, 0, 0, false}, {4, 1, 0, 0, false},
    {5, -1, 1, 0, false},  {6, 1, 1, 0, false},   {7, -1, -1, 0, false}, {8, 1, -1, 0, false},
    {11, 0, 0, 1, true},   {12, 0, 0, -1, true},  {21, -1, 0, 0, false},
};

// These are not in kMoves; PTZControl branches on them before it searches the table.
constexpr unsigned kFocusNear = 13, kFocusFar = 14, kPresetTour = 51, kSetPreset = 91, kRemovePreset = 92,
                   kGotoPreset = 93;

} // namespace

// Carries out one command on the shared m_ptz, which is set up anew each time because focus and
// the other commands go to different services. The lock is held during the camera's answer, so
// commands of one session run one after another.
bool ClKXDevice::PTZControl(unsigned command, const PTZControlReq *request)
{
    const std::shared_ptr<const Records> r = records();
    if (!request || !m_connected || !r->caps.ptz.XAddr[0])
        return false;
    const bool focus = command == kFocusNear || command == kFocusFar;
    // Only focus goes through the Imaging service; pan, tilt and zoom need none.
    if (focus && !r->caps.imaging.XAddr[0])
        return false;
    std::lock_guard<std::mutex> lock(m_ptzLock);
    m_ptz.init(serviceUrl(focus ? r->caps.imaging.XAddr : r->caps.ptz.XAddr), m_address, m_port, m_user, m_password,
               r->caps, r->profiles[0]);
    // Turns a percentage into a fraction: 50 becomes 0.5.
    const float v = float(double(request->speed) / 100.0);
    // The field has two meanings. For moves, focus and the preset tour any value but 0 means stop;
    // the preset commands below read it as the preset number and ignore this flag.
    const bool stop = request->stop_or_preset != 0;
    bool ok = false;
    const char *failure = "PTZConctol Normal failed";
    if (focus) {
        // Near pulls the focus toward the camera (negative), far away from it.
        ok = stop ? m_ptz.StopMove_Focus() : m_ptz.Move_Focus(command == kFocusNear ? -v : v);
    } else if (command == kPresetTour) {
        ok = m_ptz.Operate_Preset_Tour(stop ? tt__PTZPresetTourOperation__Stop : tt__PTZPresetTourOperation__Start);
        failure = "Operate Preset Tour not success";
    } else if (command == kSetPreset) {
        ok = m_ptz.Set_PTZ_Preset_Operation(request->stop_or_preset);
        failure = "SetPreset not success";
    } else if (command == kRemovePreset) {
        ok = m_ptz.Remove_PTZ_Preset_Operation(request->stop_or_preset);
        failure = "RemovePreset not success";
    } else if (command == kGotoPreset) {
        ok = m_ptz.Goto_PTZ_Preset_Operation(request->stop_or_preset);
        failure = "Goto_PTZ_Preset not success";
    } else {
        const MoveRow *row = nullptr;
        // Inside this loop r is a table row and hides the records pointer of the same name.
        for (const MoveRow &r : kMoves)
            if (r.command == command)
                row = &r;
        if (!row)
            return false;
        if (stop) {
            ok = m_ptz.stopContinusMove_PTZ_Operation();
            failure = "Stop PTZConctol Normal failed";
        } else {
            // Command 5 at speed 50 has the signs -1, 1, 0 and gives pan -0.5, tilt 0.5, zoom 0.
            const KXNet_Ptz_Speed_s speed{row->pan * v, row->tilt * v, row->zoom * v};
            ok = m_ptz.ContinusMove_PTZ_Operation(&speed, row->zoomOnly);
        }
    }
    if (!ok)
        onvifLog(LogCategory::MsgStatus, "dev(%s:%d) command %u: %s", m_address.c_str(), m_port, command, failure);
    return ok;
}

// Writes exactly count entries, so the array must hold that many. With count 4 and two presets on
// the camera, the first two get the numbers 1 and 2 and the rest are blank; presets beyond count
// are left out.
bool ClKXDevice::GetPresets(::NVC_PTZ_Preset_s *presets, unsigned count)
{
    const std::shared_ptr<const Records> r = records();
    if (!m_connected || !r->caps.ptz.XAddr[0])
        return false;
    std::lock_guard<std::mutex> lock(m_ptzLock);
    m_ptz.init(serviceUrl(r->caps.ptz.XAddr), m_address, m_port, m_user, m_password, r->caps, r->profiles[0]);
    if (!m_ptz.Get_PTZ_Presets())
        return false;
    // Refers to data inside m_ptz, so it may be used only while the lock is held.
    const std::vector<CKXPTZ::Preset> &listed = m_ptz.presets();
    for (unsigned i = 0; i < count; ++i) {
        presets[i] = ::NVC_PTZ_Preset_s{};
        if (i >= listed.size())
            continue;
        // The number is the position in the camera's list, not the camera's token.
        presets[i].number = i + 1;
        // A preset without a name is shown by its token. snprintf cuts longer text to fit and
        // still terminates it.
        const std::string &name = listed[i].name.empty() ? listed[i].token : listed[i].name;
        std::snprintf(presets[i].name, sizeof presets[i].name, "%s", name.c_str());
    }
    return true;
}

// Derives the page flags from the last records, without asking the camera. A stream exists if its
// profile has a token; its page flag depends on the audio encoder token. While not connected,
// pages is left untouched.
bool ClKXDevice::GetDevPages(ONVIF_PAGE_S &pages) const
{
    if (!m_connected)
        return false;
    const std::shared_ptr<const Records> r = records();
    pages = ONVIF_PAGE_S{};
    pages.sub_stream = r->profiles[1].mediaToken[0] != 0;
    pages.third_stream = r->profiles[2].mediaToken[0] != 0;
    pages.sub_stream_page = r->profiles[1].audioEncoderToken[0] != 0;
    pages.third_stream_page = r->profiles[2].audioEncoderToken[0] != 0;
    pages.live_page = 0;
    pages.user_admin = m_userListReadable.load();
    return true;
}

bool ClKXDevice::support_params() const
{
    return m_connected && records()->caps.device.XAddr[0];
}

// Makes a new object for one parameter call, set up for the service and profile named in its table
// row. Returns null if the session is not connected, if there is no row for this type and
// operation, or if the camera lacks the service. As each call gets its own object, no lock is
// needed.
std::unique_ptr<CKXParamBase> ClKXDevice::paramObject(uint32_t type, unsigned operation) const
{
    if (!m_connected)
        return nullptr;
    const ParamRow *row = findParamRow(type, ParamOperation(operation));
    if (!row)
        return nullptr;
    // Each type needs only the service of its row: most cameras lack Analytics, and 502 must not care.
    const std::shared_ptr<const Records> r = records();
    const char *reported = reportedAddress(*row, r->caps);
    if (!reported[0]) {
        onvifLog(LogCategory::MsgStatus, "dev(%s:%d) type %u: the camera has no %s service",
                 m_address.c_str(), m_port, unsigned(type), serviceName(row->service));
        return nullptr;
    }
    std::unique_ptr<CKXParamBase> object = row->make();
    object->init(serviceUrl(reported), m_address, m_port, m_user, m_password, r->profiles[row->profile]);
    // Media2 is an extra, so a camera without it still gets a usable object.
    if (r->caps.media2.XAddr[0])
        object->setMedia2Endpoint(serviceUrl(r->caps.media2.XAddr));
    return object;
}

// This and the three methods below work alike: a null block or a null object gives false,
// otherwise the object's own result is returned. The operation is part of the lookup, so a type
// that can be queried may still be refused by SetParam.
bool ClKXDevice::QueryParam(const KXNetQueryParamParam *block)
{
    auto object = block ? paramObject(block->type, kParamQuery) : nullptr;
    return object && object->QueryParam(block);
}

bool ClKXDevice::QueryParamEx(const KXNetQueryParamParamEx *block)
{
    auto object = block ? paramObject(block->type, kParamQueryEx) : nullptr;
    return object && object->QueryParamEx(block);
}

bool ClKXDevice::SetParam(const KXNetSetParamParam *block)
{
    auto object = block ? paramObject(block->type, kParamSet) : nullptr;
    return object && object->SetParam(block);
}

bool ClKXDevice::RemoteTest(const KXNetRemoteTestParam *block)
{
    auto object = block ? paramObject(block->type, kParamRemoteTest) : nullptr;
    return object && object->RemoteTest(block);
}

} // namespace kxonvif
