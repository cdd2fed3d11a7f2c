// The parameter-page table: page classes by message number, and each device's own page objects made from
// it on first use. A page file registers its class in one line with KX_PARAM_PAGE; the build lists the
// files of pages/ so none is left out of the library.
#pragma once
#include "CParamBase.h"

#include <memory>

namespace kxwrap {

using ParamPageFactory = std::unique_ptr<CParamBase> (*)();

/** A second class under a number already taken is ignored. */
void registerParamPage(int message, ParamPageFactory factory);

/** {"message", "type", "data"}: the page's query answer into answer (see kx_query_param). */
int queryParam(const std::shared_ptr<CKXDevice> &device, const char *request, char *answer, int answerSize);
/** {"message", "type"} with the text to write (see kx_set_param). */
int setParam(const std::shared_ptr<CKXDevice> &device, const char *request, const char *data);

/** Destroys every device's page objects (a call in flight keeps its page until it returns). */
void releaseParamPages();
/** Page objects alive, for tests. */
size_t paramPageCount();

} // namespace kxwrap

// Inside namespace kxwrap, in the page's own file.
#define KX_PARAM_PAGE(message, Class)                                                                        \
    void registerParamPage_##Class();                                                                        \
    void registerParamPage_##Class()                                                                         \
    {                                                                                                        \
        registerParamPage(message, []() -> std::unique_ptr<CParamBase> { return std::make_unique<Class>(); }); \
    }
