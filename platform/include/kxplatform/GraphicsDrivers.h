// Header only: test programs that link no platform layer use it as well.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>
#endif

namespace kxplatform {

/** In sanitized builds, keeps the loaded GL drivers mapped until the process ends: Mesa unloads its driver
 *  when the X connection closes at exit, and the leak check at exit can then no longer tell that the driver's
 *  own allocations are its (nor suppress them by its name). Nothing in other builds. Call before the
 *  application object goes.
 *  Thread: any. */
inline void keepGraphicsDriversLoaded()
{
#if defined(__SANITIZE_ADDRESS__)
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *out) {
            const char *name = info->dlpi_name;
            const size_t length = name ? std::strlen(name) : 0;
            if (length > 7 && std::strcmp(name + length - 7, "_dri.so") == 0)
                static_cast<std::vector<std::string> *>(out)->emplace_back(name);
            return 0;
        },
        &drivers);
    // RTLD_NOLOAD: only a driver already loaded; the extra reference ends with the dlclose, NODELETE stays.
    for (const std::string &driver : drivers) {
        if (void *handle = dlopen(driver.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE))
            dlclose(handle);
    }
#endif
}

/** Calls keepGraphicsDriversLoaded when it goes: declared right after the application object, it runs
 *  before the application closes its X connection. */
struct GraphicsDriversKept
{
    GraphicsDriversKept() = default;
    GraphicsDriversKept(const GraphicsDriversKept &) = delete;
    GraphicsDriversKept &operator=(const GraphicsDriversKept &) = delete;
    ~GraphicsDriversKept() { keepGraphicsDriversLoaded(); }
};

} // namespace kxplatform
