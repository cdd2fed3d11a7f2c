#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

// Sets TZ for one test and puts back what was there (or nothing) when it ends.
class ScopedTz
{
public:
    explicit ScopedTz(const char *zone)
    {
        if (const char *old = std::getenv("TZ"))
            m_old = old, m_had = true;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTz()
    {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTz(const ScopedTz &) = delete;
    ScopedTz &operator=(const ScopedTz &) = delete;

private:
    std::string m_old;
    bool m_had = false;
};
