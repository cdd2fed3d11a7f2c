#pragma once

#include "searchBase.h"

/** A LAN search over the vendor dispatch (qt_search_device and its companions). */
class kxDevSearch : public searchBase
{
    Q_OBJECT
public:
    explicit kxDevSearch(const _Search_Params_ &params) : searchBase(params) {}

    int searchStart(const char *text) override;
    int modefyDev(const char *text) override;
    int searchStop() override;

    /** The search's result callback: user is the search's serial. Thread: SDK threads. */
    static void onResult(const char *json, void *user);
};
