/*
 * Turns move, preset, tour and focus commands into blocking ONVIF requests, each sent through a
 * proxy of its own. init supplies the address, login and tokens and must run before any command;
 * PTZ and Imaging requests share the one stored endpoint, so it has to match the command that
 * follows. Preset commands receive list numbers, so they read the camera's list again and
 * translate the number into a token before the real request. Tours likewise need a token lookup
 * first.
 */
#include "ptz/CKXPTZ.h"

#include "OnvifProxyGuard.h"

#include "soapImagingBindingProxy.h"
#include "soapPTZBindingProxy.h"

#include <cmath>

namespace kxonvif {

namespace {

// The limit itself counts as still: 0.001 and -0.0005 both become 0, while -0.3 passes unchanged.
float outsideDeadZone(float value)
{
    return std::fabs(value) > CKXPTZ::kDeadZone ? value : 0.0f;
}

// One request through a fresh guard: readies the token, calls, reports SOAP_OK.
template <class Proxy, class Call>
bool request(const std::string &host, int port, const std::string &user,
             const std::string &password, Call call)
{
    // The guard, and with it the answer's data, ends when this function returns, so a caller that
    // wants something from the answer must copy it inside call. The callable returns the gSOAP
    // result code.
    OnvifProxyGuard<Proxy> guard(host, port, user, password);
    guard.prepare(true);
    return call(guard.proxy()) == SOAP_OK;
}

} // namespace

// Tokens from an earlier call stay in place when profile brings none, so a later init with an
// empty profile does not lose them.
void CKXPTZ::init(const std::string &endpoint, const std::string &host, int port, const std::string &user,
                  const std::string &password, const NVC_capa_s &caps, const Profile_info_s &profile)
{
    m_endpoint = endpoint;
    m_host = host;
    m_port = port;
    m_user = user;
    m_password = password;
    m_caps = caps;
    if (profile.videoSourceToken[0])
        m_videoSourceToken = profile.videoSourceSourceToken;
    if (profile.mediaToken[0])
        m_profileToken = profile.mediaToken;
}

bool CKXPTZ::ContinusMove_PTZ_Operation(const KXNet_Ptz_Speed_s *speed, bool zoomOnly)
{
    if (!speed)
        return true;
    // The message is assembled from pointers to locals of the lambda, so they must all stay in
    // scope until the proxy call returns.
    return request<PTZBindingProxy>(m_host, m_port, m_user, m_password, [&](PTZBindingProxy &proxy) {
        _tptz__ContinuousMove move;
        move.ProfileToken = m_profileToken;
        tt__PTZSpeed velocity;
        tt__Vector2D panTilt;
        std::string space = kGenericVelocitySpace;
        tt__Vector1D zoom;
        // A zoom-only move leaves the pan and tilt part out of the message altogether instead of
        // sending it as zeros.
        if (!zoomOnly) {
            // Pan and tilt are judged as a pair: with pan 0.5 and tilt 0.0005 both are sent as
            // given, and they become 0 only when both lie within the dead zone. Zoom is judged by
            // itself.
            const bool moves = std::fabs(speed->pan) > kDeadZone || std::fabs(speed->tilt) > kDeadZone;
            panTilt.x = moves ? speed->pan : 0.0f;
            panTilt.y = moves ? speed->tilt : 0.0f;
            panTilt.space = &space;
            velocity.PanTilt = &panTilt;
        }
        zoom.x = outsideDeadZone(speed->zoom);
        velocity.Zoom = &zoom;
        move.Velocity = &velocity;
        _tptz__ContinuousMoveResponse response;
        return proxy.ContinuousMove(m_endpoint.c_str(), nullptr, &move, response);
    });
}

bool CKXPTZ::stopContinusMove_PTZ_Operation()
{
    return request<PTZBindingProxy>(m_host, m_port, m_user, m_password, [&](PTZBindingProxy &proxy) {
        _tptz__Stop stop;
        // The stop flags are optional pointers in the message, so they need a variable to point
        // at; both are set, which ends movement and zoom together.
        bool yes = true;
        stop.ProfileToken = m_profileToken;
        stop.PanTilt = &yes;
        stop.Zoom = &yes;
        _tptz__StopResponse response;
        return proxy.Stop(m_endpoint.c_str(), nullptr, &stop, response);
    });
}

bool CKXPTZ::Get_PTZ_Presets()
{
    // This looks at the PTZ address in the capabilities, while the request itself goes to
    // m_endpoint.
    if (!supportPTZ())
        return false;
    return request<PTZBindingProxy>(m_host, m_port, m_user, m_password, [&](PTZBindingProxy &proxy) {
        _tptz__GetPresets list;
        list.ProfileToken = m_profileToken;
        _tptz__GetPresetsResponse response;
        // The result is held back so that the presets can be copied while the guard's context
        // still owns the answer. On an error m_presets is not touched.
        const int result = proxy.GetPresets(m_endpoint.c_str(), nullptr, &list, response);
        if (result == SOAP_OK)
            keepPresets(response);
        return result;
    });
}

// Every listed preset gets an entry, even a null one, because callers address presets by position;
// skipping one would shift the numbers of those after it.
void CKXPTZ::keepPresets(const _tptz__GetPresetsResponse &response)
{
    m_presets.clear();
    for (const tt__PTZPreset *preset : response.Preset) {
        if (m_presets.size() == kMaxPresets)
            break;
        Preset entry;
        // A preset without a name is still addressable by its token.
        if (preset && preset->Name)
            entry.name = *preset->Name;
        if (preset && preset->token)
            entry.token = *preset->token;
        // The position is taken only when both pan/tilt and zoom are given; otherwise all three
        // values stay 0.
        const tt__PTZVector *at = preset ? preset->PTZPosition : nullptr;
        if (at && at->PanTilt && at->Zoom) {
            entry.pan = at->PanTilt->x;
            entry.tilt = at->PanTilt->y;
            entry.zoom = at->Zoom->x;
        }
        m_presets.push_back(entry);
    }
}

// Zero is refused before any request is made. The upper limit can be tested only after the
// listing, which refills m_presets. Number 3 reads m_presets[2], and an entry without a token
// counts as not found.
bool CKXPTZ::presetToken(unsigned preset, std::string &token)
{
    if (preset == 0 || !Get_PTZ_Presets() || preset > m_presets.size())
        return false;
    token = m_presets[preset - 1].token;
    return !token.empty();
}

// Does its own lookup instead of using presetToken, because the number just past the end is valid
// here. With four presets listed, 2 overwrites the second, 5 makes a new one and 6 is refused.
bool CKXPTZ::Set_PTZ_Preset_Operation(unsigned preset)
{
    if (preset == 0 || !Get_PTZ_Presets())
        return false;
    std::string token;
    if (preset <= m_presets.size()) {
        token = m_presets[preset - 1].token;
        // An empty token means "make a new preset" further down, so a listed preset without one
        // has to be refused here; otherwise the command would add a preset instead of overwriting.
        if (token.empty())
            return false;
    } else if (preset != m_presets.size() + 1) {
        return false;
    }
    return request<PTZBindingProxy>(m_host, m_port, m_user, m_password, [&](PTZBindingProxy &proxy) {
        _tptz__SetPreset set;
        set.ProfileToken = m_profileToken;
        set.PresetToken = token.empty() ? nullptr : &token; // none: the camera makes a new preset
        _tptz__SetPresetResponse response;
        return proxy.SetPreset(m_endpoint.c_str(), nullptr, &set, response);
    });
}

bool CKXPTZ::Goto_PTZ_Preset_Operation(unsigned preset)
{
    // The number is resolved by a separate listing request first, so one command costs two round
    // trips and sends nothing more if the first fails.
    std::string token;
    if (!presetToken(preset, token))
        return false;
    return request<PTZBindingProxy>(m_host, m_port, m_user, m_password, [&](PTZBindingProxy &proxy) {
        _tptz__GotoPreset go;
        go.ProfileToken = m_profileToken;
        go.PresetToken = token;
        std::string panTiltSpace = kGenericVelocitySpace, zoomSpace = kZoomVelocitySpaceMm;
        tt__Vector2D panTilt;
        panTilt.x = panTilt.y = 0;
        panTilt.space = &panTiltSpace;
        tt__Vector1D zoom;
        zoom.x = 0;
        zoom.space = &zoomSpace;
        tt__PTZSpeed speed;
        speed.PanTilt = &panTilt;
        speed.Zoom = &zoom;
        go.Speed = &speed;
        _tptz__GotoPresetResponse response;
        return proxy.GotoPreset(m_endpoint.c_str(), nullptr, &go, response);
    });
}

// The stored list still holds the removed preset afterwards. Later preset commands are not
// affected, since each reads the list again, but a caller of presets() has to call Get_PTZ_Presets
// to see the change.
bool CKXPTZ::Remove_PTZ_Preset_Operation(unsigned preset)
{
    std::string token;
    if (!presetToken(preset, token))
        return false;
    return request<PTZBindingProxy>(m_host, m_port, m_user, m_password, [&](PTZBindingProxy &proxy) {
        _tptz__RemovePreset remove;
        remove.ProfileToken = m_profileToken;
        remove.PresetToken = token;
        _tptz__RemovePresetResponse response;
        return proxy.RemovePreset(m_endpoint.c_str(), nullptr, &remove, response);
    });
}

// Uses a guard directly because the outcome is reported through m_tourToken alone. A failed
// request or a list without a usable token leaves the member as it was.
void CKXPTZ::Get_PTZ_Tours()
{
    OnvifProxyGuard<PTZBindingProxy> guard(m_host, m_port, m_user, m_password);
    guard.prepare(true);
    _tptz__GetPresetTours request;
    request.ProfileToken = m_profileToken;
    _tptz__GetPresetToursResponse response;
    if (guard.proxy().GetPresetTours(m_endpoint.c_str(), nullptr, &request, response) != SOAP_OK)
        return;
    // Takes the first tour whose token is present and not empty, copying the text before the guard
    // releases the answer.
    for (const tt__PresetTour *tour : response.PresetTour)
        if (tour && tour->token && !tour->token->empty()) {
            m_tourToken = *tour->token;
            return;
        }
}

bool CKXPTZ::Operate_Preset_Tour(int operation)
{
    if (!supportPTZ())
        return false;
    // The lookup returns nothing, so the token decides whether to go on; one found by an earlier
    // lookup also counts.
    Get_PTZ_Tours();
    if (m_tourToken.empty())
        return false;
    return request<PTZBindingProxy>(m_host, m_port, m_user, m_password, [&](PTZBindingProxy &proxy) {
        _tptz__OperatePresetTour operate;
        operate.ProfileToken = m_profileToken;
        operate.PresetTourToken = m_tourToken;
        // The number becomes the enumeration value as it is, so the caller must keep to 0 to 3.
        operate.Operation = tt__PTZPresetTourOperation(operation);
        _tptz__OperatePresetTourResponse response;
        return proxy.OperatePresetTour(m_endpoint.c_str(), nullptr, &operate, response);
    });
}

// Focus is addressed by the video source token, not the media profile, and needs m_endpoint to be
// the Imaging service. The speed goes out as given, without the dead zone used for zoom.
bool CKXPTZ::Move_Focus(float speed)
{
    return request<ImagingBindingProxy>(m_host, m_port, m_user, m_password,
                                        [&](ImagingBindingProxy &proxy) {
                                            _timg__Move move;
                                            move.VideoSourceToken = m_videoSourceToken;
                                            tt__ContinuousFocus continuous;
                                            continuous.Speed = speed;
                                            tt__FocusMove focus;
                                            focus.Continuous = &continuous;
                                            move.Focus = &focus;
                                            _timg__MoveResponse response;
                                            return proxy.Move(m_endpoint.c_str(), nullptr, &move, response);
                                        });
}

// Ends a focus move by naming the same video source token as Move_Focus, so the token must not
// change between the two calls.
bool CKXPTZ::StopMove_Focus()
{
    return request<ImagingBindingProxy>(m_host, m_port, m_user, m_password,
                                        [&](ImagingBindingProxy &proxy) {
                                            _timg__Stop stop;
                                            stop.VideoSourceToken = m_videoSourceToken;
                                            _timg__StopResponse response;
                                            return proxy.Stop(m_endpoint.c_str(), nullptr, &stop, response);
                                        });
}

} // namespace kxonvif
