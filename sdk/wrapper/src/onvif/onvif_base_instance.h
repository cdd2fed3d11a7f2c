// The base of the ONVIF adapter's sessions: a session of the wrapper (same live-handle table, same
// player controls through its play instance) that knows its owning camera.
#pragma once
#include "base_instance.h"

#include <kxonvif.h>

#include <memory>

namespace kxwrap {

class CONVIFDevice;

class onvif_base_instance : public base_instance
{
public:
    onvif_base_instance(const std::shared_ptr<CONVIFDevice> &owner, const char *name)
        : base_instance(nullptr, kKindOnvif, name), m_owner(owner)
    {}
    static constexpr int kKindOnvif = 30;

    std::shared_ptr<CONVIFDevice> owner() const { return m_owner.lock(); }
    virtual int open_sound() { return KX_FAILED; }
    virtual int close_sound() { return KX_FAILED; }
    virtual int set_volume(int) { return KX_FAILED; }
    virtual int start_record(const char *) { return KX_FAILED; }
    virtual int stop_record(record_ex_param *) { return KX_FAILED; }
    virtual int capture_picture(const char *) { return KX_FAILED; }
    virtual int adjust_render_frame_rect(const kx_rect *) { return KX_FAILED; }
    virtual int set_color(const kx_color *) { return KX_FAILED; }
    virtual int draw_rect(const kx_rect *, int) { return KX_FAILED; }

private:
    std::weak_ptr<CONVIFDevice> m_owner;
};

} // namespace kxwrap
