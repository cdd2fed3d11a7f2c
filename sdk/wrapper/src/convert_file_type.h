// Conversion of a local record file into another record format through a local-file play instance.
#pragma once
#include "CCallerCallback.h"
#include "base_instance.h"

namespace kxwrap {

class convert_file_type : public base_instance
{
public:
    convert_file_type();
    ~convert_file_type() override;

    /** KX_OK, KX_PARSE_JSON_ERROR or KX_FAILED (the player did not start it; nothing is kept). */
    int start(const char *json, kx_json_callback callback, void *user);
    int stop() override;

    static int CONVERT_STATUS_CALLBACK_FUN(int progress, void *user);

private:
    CCallerCallback<kx_json_callback> m_caller;
};

} // namespace kxwrap
