/*
 * Where __SANITIZE_ADDRESS__ is defined, pins the loaded libraries whose names end in "_dri.so" so
 * that they stay mapped until the process ends; otherwise does nothing. A driver loaded after the
 * call is not covered.
 */
#include "kxplatform/GlView.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>

namespace kxplatform {

void keepGraphicsDriversLoaded()
{
#if defined(__SANITIZE_ADDRESS__)
    std::vector<std::string> drivers;
    // Names are only collected during the walk, and the loader is called again after it ends.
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

} // namespace kxplatform
