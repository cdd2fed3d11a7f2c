// PTZ commands of one device session as ONVIF PTZ requests (moves, stop, presets, preset tours) and, for
// focus, Imaging requests. The session prepares it before every command with the service to ask.
// Every operation makes its requests on the caller's thread; one operation at a time.
#pragma once
#include "session/OnvifRecords.h"

#include <string>
#include <vector>

class _tptz__GetPresetsResponse;

namespace kxonvif {

/** Velocities of a continuous move in the generic velocity space (-1 to 1; negative: left, down, out). */
struct KXNet_Ptz_Speed_s
{
    float pan;
    float tilt;
    float zoom;
};

class CKXPTZ
{
public:
    /** A preset as the camera listed it. */
    struct Preset
    {
        std::string name;  // "" when the camera gave none
        std::string token; // what the camera addresses it by
        float pan = 0, tilt = 0, zoom = 0;
    };
    static constexpr size_t kMaxPresets = 256;

    static constexpr const char *kGenericVelocitySpace =
        "http://www.onvif.org/ver10/tptz/PanTiltSpaces/VelocityGenericSpace";
    static constexpr const char *kZoomVelocitySpaceMm = "http://www.onvif.org/ver10/tptz/ZoomSpaces/VelocitySpaceMillimeter";
    /** Velocities this close to 0 are sent as 0. */
    static constexpr float kDeadZone = 0.001f;

    /** endpoint: the service every request goes to (PTZ, or Imaging for focus). The tokens are taken
     *  from profile only when it has them. */
    void init(const std::string &endpoint, const std::string &host, int port, const std::string &user,
              const std::string &password, const NVC_capa_s &caps, const Profile_info_s &profile);

    bool supportPTZ() const { return m_caps.ptz.XAddr[0] != 0; }
    /** A null speed succeeds without a request. */
    bool ContinusMove_PTZ_Operation(const KXNet_Ptz_Speed_s *speed, bool zoomOnly);
    bool stopContinusMove_PTZ_Operation();
    /** Presets are numbered by their place in the camera's list (1 the first), read afresh before each
     *  operation, and addressed by the token the camera gave them: false without such a preset (or when
     *  the list cannot be read) and nothing is sent. A set past the end makes a new preset, which the
     *  camera puts next in its list: only the number just past the end is accepted. */
    bool Set_PTZ_Preset_Operation(unsigned preset);
    bool Goto_PTZ_Preset_Operation(unsigned preset);
    bool Remove_PTZ_Preset_Operation(unsigned preset);
    /** Reads the camera's preset list (at most kMaxPresets, in its order); false without a PTZ service or
     *  when the request fails, the earlier list then kept. */
    bool Get_PTZ_Presets();
    const std::vector<Preset> &presets() const { return m_presets; }
    /** operation: 0 start, 1 stop, 2 pause, 3 extended; false without a tour on the camera. */
    bool Operate_Preset_Tour(int operation);
    /** Looks up the camera's first preset tour with a token (kept when none is found). */
    void Get_PTZ_Tours();
    bool Move_Focus(float speed);
    bool StopMove_Focus();

    const std::string &tourToken() const { return m_tourToken; }

private:
    std::string m_endpoint;
    std::string m_host;
    int m_port = 0;
    std::string m_user;
    std::string m_password;
    std::string m_videoSourceToken;
    std::string m_profileToken;
    /** Takes the listed presets (answer data lives in the request's context: copied before it goes). */
    void keepPresets(const _tptz__GetPresetsResponse &response);
    /** The token of preset number preset in a fresh listing; false when there is none. */
    bool presetToken(unsigned preset, std::string &token);

    std::string m_tourToken;
    NVC_capa_s m_caps{};
    std::vector<Preset> m_presets;
};

} // namespace kxonvif
