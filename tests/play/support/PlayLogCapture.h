// The player's diagnostic log, opened on a file of the test's own while the object lives.
#pragma once
#include "kxplay.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

class PlayLogCapture
{
public:
    PlayLogCapture()
    {
        char name[] = "/tmp/kxplay-log-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0)
            ::close(fd);
        m_path = name;
        m_opened = KXPlayInitLog(m_path.c_str()) == 0;
    }
    ~PlayLogCapture()
    {
        KXPlayInitLog(nullptr);
        std::remove(m_path.c_str());
    }
    PlayLogCapture(const PlayLogCapture &) = delete;
    PlayLogCapture &operator=(const PlayLogCapture &) = delete;

    bool opened() const { return m_opened; }
    /** Everything written so far. */
    std::string text() const
    {
        std::ifstream in(m_path);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

private:
    std::string m_path;
    bool m_opened = false;
};
