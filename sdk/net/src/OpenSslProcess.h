#pragma once

namespace kxnet {

/**
 * Keeps OpenSSL from freeing its state in an exit handler. Logins run on pool workers, and a worker that
 * ends while the process exits frees its OpenSSL state at the same moment that handler frees it too. The
 * process gives the memory back anyway. Takes effect only before OpenSSL's first use; later calls do nothing.
 */
void keepOpenSslAtExit();

} // namespace kxnet
