#include "DeviceSdk.h"

#include <kxonvif.h>

namespace kxdevicesdk {

void installOnvifAdapter()
{
    OnvifEntries e;
    e.create_device = onvif_create_device;
    e.destroy_device = onvif_destroy_device;
    e.device_login_ex = onvif_device_login;
    e.device_logout = onvif_device_logout;
    e.get_login_rsp = onvif_get_login_rsp;
    e.get_device_type = onvif_get_device_type;
    e.get_channel_number = onvif_get_channel_number;
    e.get_analogy_channel_number = onvif_get_analogy_channel_number;
    e.ptz_control = onvif_ptz_control;
    e.capture_picture_from_device = onvif_capture_picture_from_device;
    e.search_device = onvif_search_device_start;
    e.search_device_stop = onvif_search_device_stop;
    e.start_preview = onvif_start_preview;
    e.stop_preview = onvif_stop_preview;
    e.open_sound = onvif_open_sound;
    e.close_sound = onvif_close_sound;
    e.set_volume = onvif_set_volume;
    e.start_record = onvif_start_record;
    e.capture_picture = onvif_capture_picture;
    e.switch_stream_type = onvif_switch_stream_type;
    e.set_color = onvif_set_color;
    e.draw_rect = onvif_draw_rect;
    e.adjust_render_frame_rect = onvif_adjust_render_frame_rect;
    // A file's times are the player's, whatever made the file; an ONVIF preview is a session of the shared
    // table, so the current time is read from its own play instance.
    e.get_file_time = kx_get_file_time;
    e.get_current_time = kx_get_current_time;
    setOnvifEntries(e);
}

} // namespace kxdevicesdk

namespace kxdevicesdk {

void releaseOnvifAdapter()
{
    setOnvifEntries({});
    // Waits for the camera sessions' own threads, so none outlives the program's libraries.
    KXOnvifRelease();
}

} // namespace kxdevicesdk
