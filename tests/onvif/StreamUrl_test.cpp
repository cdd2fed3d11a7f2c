// The address a stream opens: the password goes only to the login host, percent-encoded.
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
        {"another host: the login address, port and path kept", "rtsp://192.0.2.9:8554/live?ch=1",
         "127.0.0.1", "rtsp://127.0.0.1:8554/live?ch=1"},
        {"no port", "rtsp://evil.example/x", "10.0.0.5", "rtsp://10.0.0.5/x"},
        {"userinfo from the camera is dropped", "rtsp://u:p@10.0.0.5/x", "10.0.0.5", "rtsp://10.0.0.5/x"},
        {"IPv6 login host", "rtsp://10.0.0.6:554/x", "fe80::1", "rtsp://[fe80::1]:554/x"},
        {"not a URL", "Streaming/1", "10.0.0.5", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(kxonvif::loginHostUrl(c.reported, c.login), c.expected);
    }
}

TEST(StreamUrl, CredentialsArePercentEncoded)
{
    EXPECT_EQ(kxonvif::withCredentials("rtsp://127.0.0.1:554/s", "ad min", "p@ss:w/rd%"),
              "rtsp://ad%20min:p%40ss%3Aw%2Frd%25@127.0.0.1:554/s");
    EXPECT_EQ(kxonvif::withCredentials("rtsp://127.0.0.1/s", "", "x"), "rtsp://127.0.0.1/s");
}

} // namespace
