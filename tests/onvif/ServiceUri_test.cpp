#include "http/ServiceUri.h"

#include <gtest/gtest.h>

using kxonvif::ServiceUri;

TEST(ServiceUri, SplitsWhatCamerasReport)
{
    struct Case
    {
        const char *text;
        bool ok;
        const char *host;
        uint16_t port; // effective
        const char *path;
        const char *userinfo;
    } const cases[] = {
        {"http://192.168.1.64/snap.jpg", true, "192.168.1.64", 80, "/snap.jpg", ""},
        {"http://192.168.1.64:8080/a?b=1", true, "192.168.1.64", 8080, "/a?b=1", ""},
        {"HTTP://Cam.Local/Snap/Shot.JPG?Ch=1", true, "Cam.Local", 80, "/Snap/Shot.JPG?Ch=1", ""},
        {"http://admin:pw@10.0.0.2:81", true, "10.0.0.2", 81, "/", "admin:pw"},
        {"rtsp://[fe80::1]:5540/stream1#x", true, "fe80::1", 5540, "/stream1", ""},
        {"rtsp://10.0.0.2/live", true, "10.0.0.2", 554, "/live", ""},
        {"http://10.0.0.2?snap", true, "10.0.0.2", 80, "/?snap", ""},
        {"10.0.0.2/snap.jpg", false, "", 0, "", ""},
        {"http:///snap.jpg", false, "", 0, "", ""},
        {"http://10.0.0.2:0/a", false, "", 0, "", ""},
        {"http://10.0.0.2:65536/a", false, "", 0, "", ""},
        {"http://10.0.0.2:80x/a", false, "", 0, "", ""},
        {"http://10.0.0.2/a b", false, "", 0, "", ""},
        {"http://10.0.0.2/a\r\nX: 1", false, "", 0, "", ""},
        {"http://[fe80::1/a", false, "", 0, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ServiceUri uri;
        ASSERT_EQ(kxonvif::parseServiceUri(c.text, uri), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(uri.host, c.host);
        EXPECT_EQ(kxonvif::effectivePort(uri), c.port);
        EXPECT_EQ(uri.path, c.path);
        EXPECT_EQ(uri.userinfo, c.userinfo);
    }
}

// The login password goes only to the host the user logged in to.
TEST(ServiceUri, AnotherHostIsReplacedByTheLoginHostKeepingPortAndPath)
{
    ServiceUri uri;
    ASSERT_TRUE(kxonvif::parseServiceUri("http://203.0.113.9:8081/onvif/Snap.jpg?a=1", uri));
    EXPECT_TRUE(kxonvif::pinToLoginHost(uri, "192.168.1.64"));
    EXPECT_EQ(uri.host, "192.168.1.64");
    EXPECT_EQ(kxonvif::effectivePort(uri), 8081);
    EXPECT_EQ(uri.path, "/onvif/Snap.jpg?a=1");

    ASSERT_TRUE(kxonvif::parseServiceUri("http://CAM.local/a", uri));
    EXPECT_FALSE(kxonvif::pinToLoginHost(uri, "cam.LOCAL"));
    EXPECT_EQ(uri.host, "CAM.local");
}

TEST(ServiceUri, LogTextsHideTheUserPart)
{
    struct Case
    {
        const char *text, *masked;
    } const cases[] = {
        {"http://admin:Secret@10.0.0.2/snap.jpg", "http://***@10.0.0.2/snap.jpg"},
        {"rtsp://admin:pa/ss@10.0.0.2:554/live", "rtsp://***@10.0.0.2:554/live"},
        {"rtsp://10.0.0.2/live?user=a@b", "rtsp://10.0.0.2/live?user=a@b"},
        {"http://10.0.0.2/snap.jpg", "http://10.0.0.2/snap.jpg"},
        {"no address", "no address"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kxonvif::maskUserinfo(c.text), c.masked);
}
