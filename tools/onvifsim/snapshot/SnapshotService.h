// The simulated camera's snapshot URL: an HTTP GET on the device service's port, behind Basic (gSOAP's
// own check) or Digest (gSOAP's httpda plugin), answered whole or in the ways that must give a client
// no picture.
#pragma once
#include "core/SimConfig.h"

struct soap;

namespace onvifsim {

/** The path of the snapshot URL. */
constexpr char kSnapshotPath[] = "/onvif/snapshot.jpg";

/** Makes ctx answer GET requests for the snapshot URL as config says (its picture is read now). False,
 *  with a message, when the picture cannot be read. config must outlive ctx. */
bool installSnapshotService(soap *ctx, const SimConfig &config);

} // namespace onvifsim
