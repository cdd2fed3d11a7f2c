// One live stream of an ONVIF camera: the ONVIF client's frames into a play instance drawing in the
// caller's window, its stream statuses as status JSON, and the player controls of a live session.
//
// Threads: start, stop and the controls on the caller's; frames and statuses on the ONVIF client's. The
// deliveries and stop exclude each other through the session lock; stop lets go of it before waiting for
// the client, so a delivery in progress can finish.
#pragma once
#include "onvif/onvif_base_instance.h"

#include <kxnet.h>
#include <kxonvif.h>

namespace kxwrap {

class onvif_preview : public onvif_base_instance
{
public:
    onvif_preview(const std::shared_ptr<CONVIFDevice> &owner, KXOnvifDeviceHandle client);
    ~onvif_preview() override;

    /** 0 when the stream opened, -1 when not, -3 for a request that does not parse. */
    int start(const _preview_param_ &param);
    int stop() override;
    int switch_stream_type(const char *json) override;
    int open_sound() override;
    int close_sound() override;
    int start_record(const char *json) override;
    int stop_record(record_ex_param *out) override;
    int capture_picture(const char *json) override;
    int adjust_render_frame_rect(const kx_rect *rect) override;
    int set_color(const kx_color *color) override;
    int draw_rect(const kx_rect *rects, int count) override;

    int streamIndex() const { return m_index; }
    uint8_t streamType() const { return m_param.stream_type; }

private:
    static void preview_data_callback_fun(const void *frame, uint32_t size, void *user);
    static void preview_status_callback_fun(uintptr_t status, void *user);
    /** A play instance drawing into the stored window; false without one. */
    bool openPlayer();
    /** Stops the stream and the play instance; keepCaller keeps the status callback, user and draw callback.
     */
    void close(bool keepCaller);
    int openStream();

    KXOnvifDeviceHandle m_client;
    KXNetPreviewParam m_param{};
    void *m_window = nullptr;
    int m_index = 0;
    bool m_alive = false;                          // under m_sessionLock
    kx_status_callback m_statusCallback = nullptr; // under m_sessionLock
    void *m_user = nullptr;
    KXPlaySdkwrapperDrawCallback m_drawCallback = nullptr;
    bool m_recording = false;
    bool m_sound = false;
};

} // namespace kxwrap
