// Stream addresses: the password goes only to the login host, percent-encoded, and never into a log.
#include "stream/StreamUrl.h"

#include <gtest/gtest.h>

namespace {

TEST(StreamUrl, CredentialsGoOnlyToTheLoginHost)
{
    struct Case
    {
        const char *why;
        const char *reported;
        const char *login;
        const char *expected;
    };
    const Case cases[] = {
        {"same host stays", "rtsp://10.0.0.5:554/Streaming/1", "10.0.0.5", "rtsp://10.0.0.5:554/Streaming/1"},
        {"host names compare without case", "rtsp://Cam.Local/a", "cam.local", "rtsp://Cam.Local/a"},
        {"another host: the login address, port and path kept", "rtsp://192.0.2.9:8554/live?ch=1",
         "127.0.0.1", "rtsp://127.0.0.1:8554/live?ch=1"},
        {"no port", "rtsp://evil.example/x", "10.0.0.5", "rtsp://10.0.0.5/x"},
        {"userinfo from the camera is dropped", "rtsp://u:p@10.0.0.5/x", "10.0.0.5", "rtsp://10.0.0.5/x"},
        {"an at sign in the query is not userinfo", "rtsp://10.0.0.6/x?a=b@c", "10.0.0.5",
         "rtsp://10.0.0.5/x?a=b@c"},
        {"IPv6 host", "rtsp://[fe80::1]:554/x", "10.0.0.5", "rtsp://10.0.0.5:554/x"},
        {"not a URL: unchanged", "Streaming/1", "10.0.0.5", "Streaming/1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(kxonvif::loginHostUrl(c.reported, c.login), c.expected);
    }
}

TEST(StreamUrl, CredentialsArePercentEncodedAndMaskedInLogs)
{
    const std::string url = kxonvif::withCredentials("rtsp://127.0.0.1:554/s", "ad min", "p@ss:w/rd%");
    EXPECT_EQ(url, "rtsp://ad%20min:p%40ss%3Aw%2Frd%25@127.0.0.1:554/s");
    EXPECT_EQ(kxonvif::withCredentials("rtsp://127.0.0.1/s", "", "x"), "rtsp://127.0.0.1/s");
    EXPECT_EQ(kxonvif::maskedUrl(url), "rtsp://***@127.0.0.1:554/s");
    EXPECT_EQ(kxonvif::maskedUrl("rtsp://127.0.0.1/s"), "rtsp://127.0.0.1/s");
    EXPECT_EQ(kxonvif::maskedUrl("garbage user:secret@x").find("secret"), std::string::npos);
}

} // namespace
