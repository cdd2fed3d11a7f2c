/*
 * Stores the connection data and profile tokens that the parameter classes work with, and hands
 * their results back either through a callback of the request block or by copying into its buffer.
 */
#include "param/CKXParamBase.h"

namespace kxonvif {

void CKXParamBase::init(const std::string &endpoint, const std::string &host, int port, const std::string &user,
                        const std::string &password, const Profile_info_s &profile)
{
    m_endpoint = endpoint;
    m_host = host;
    m_port = port;
    m_user = user;
    m_password = password;
    // The configuration's token decides whether the source's token is taken; the configuration's
    // own goes to m_sourceConfigToken below.
    if (profile.videoSourceToken[0])
        m_videoSourceToken = profile.videoSourceSourceToken;
    if (profile.analyticsToken[0])
        m_analyticsToken = profile.analyticsToken;
    if (profile.videoEncoderToken[0])
        m_encoderToken = profile.videoEncoderToken;
    if (profile.mediaToken[0])
        m_profileToken = profile.mediaToken;
    if (profile.videoSourceToken[0])
        m_sourceConfigToken = profile.videoSourceToken;
    if (profile.videoEncoderToken[0])
        m_videoEncoding = profile.videoEncoding;
}

void CKXParamBase::deliver(const KXNetQueryParamParam *block, const void *structure, bool asElement)
{
    if (!block)
        return;
    // Only the chosen callback is tried; there is no fallback to the other.
    KXNetParamCallback callback = asElement ? block->list_callback : block->param_callback;
    if (callback)
        callback(structure, block->user_param);
}

void CKXParamBase::deliverEx(const KXNetQueryParamParamEx *block, const void *structure, std::size_t size)
{
    // A 64-byte structure for a 40-byte buffer is cut to its first 40 bytes.
    if (block && block->param)
        std::memcpy(block->param, structure, std::min<std::size_t>(size, block->param_size));
}

} // namespace kxonvif
