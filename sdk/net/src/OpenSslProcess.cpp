/*
 * A static initializer makes the OpenSSL call once, even across threads.
 */
#include "OpenSslProcess.h"

#include <openssl/crypto.h>

namespace kxnet {

void keepOpenSslAtExit()
{
    static const bool done = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
    (void)done;
}

} // namespace kxnet
