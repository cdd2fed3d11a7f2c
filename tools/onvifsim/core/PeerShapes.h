// What the simulated camera does on the wire beside its services, as cameras of other makers (or broken
// and hostile ones) do: HTTP Digest on SOAP requests with a chosen algorithm, answers trickled a byte
// at a time, answers that inflate without end or nest without end.
#pragma once
#include "core/SimConfig.h"

struct soap;

namespace onvifsim {

/** The realm of every Digest challenge. */
constexpr char kDigestRealm[] = "onvifsim";

/** Registers the Digest plugin with the configured algorithms when the snapshot URL or SOAP requests
 *  need it; false (with a message) when it did not register. */
bool installDigest(soap *ctx, const SimConfig &config);
/** True when the request carried a right Digest answer of the account, with an allowed algorithm. */
bool digestAccepted(soap *ctx, const SimConfig &config, bool post);
/** SOAP_OK when the request carried a right Digest answer (with the configured algorithm), else 401
 *  with the challenge to send. */
int checkSoapDigest(soap *ctx, const SimConfig &config);
/** Installs the answer shapes the configuration asks for (trickle, gzip bomb, deep nesting). */
void installAnswerShapes(soap *ctx, const SimConfig &config);

} // namespace onvifsim
