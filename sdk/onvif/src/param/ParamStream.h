// Parameter classes of the video encoder: the first profile's (570) and the second profile's (571) settings
// in the 132-byte encoder element (H.264 through Media, H.265 through Media2), and the encoder query of a
// live-stream start.
#pragma once
#include "param/CKXParamBase.h"
#include "stream/onvifStream.h"

namespace kxonvif {

class CKXParamMainStream : public CKXParamBase
{
public:
    static constexpr std::size_t kSize = 132;
    static constexpr int kResolutions = 8;
    /** kbit/s by the protocol's bit-rate number (not sorted: 28 is 3072). */
    static const int32_t kBitrates[30];
    /** Seconds for each SOAP time-out of the options request of a query without a block. */
    static constexpr int kProbeSeconds = 5;

    /** Options, then the profile's configuration; the block may be null (stream start). */
    bool QueryParam(const KXNetQueryParamParam *block) override;
    bool SetParam(const KXNetSetParamParam *block) override;
    void GetParams(int &width, int &height, int &frameRate) override;

    /** The mask of the bit-rate numbers from the position of min to that of max (0 when either is not in
     *  the table or max's comes first). */
    static uint32_t bitrateMask(int minKbps, int maxKbps);

protected:
    /** Which profile of the GetProfiles answer is this class's. */
    virtual std::size_t profileIndex() const { return 0; }
    virtual bool subStream() const { return false; }
    /** Whether the profile's stream is one Media cannot carry (H.265): read and written through Media2. */
    bool writtenThroughMedia2() const;
    /** Writes the element's values into the Media2 configuration as read (its encoding kept); refused,
     *  unsent, when the camera has no Media2. */
    bool setThroughMedia2(const uint8_t *element, const uint8_t *entry);

    int m_width = 0;
    int m_height = 0;
    int m_frameRate = 0;
};

class CKXParamSubStream : public CKXParamMainStream
{
protected:
    std::size_t profileIndex() const override { return 1; }
    bool subStream() const override { return true; }
};

/** The live stream's encoder query: the stream class of the stream type (main or sub) asked without a block. */
class ParamEncoderQuery : public IStreamEncoderQuery
{
public:
    bool query(int streamType, const streamInfo &info, const std::string &address, int port, const std::string &user,
               const std::string &password, int &width, int &height, int &frameRate) override;
};

} // namespace kxonvif
