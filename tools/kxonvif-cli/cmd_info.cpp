// info: a camera's clock, capabilities, services and device information through the request wrapper.
#include "CliOptions.h"
#include "OnvifProxyGuard.h"
#include "SearchDev.h"
#include "kxtool/ToolCommand.h"

#include "soapDeviceBindingProxy.h"

#include <kxcommon/TimeScale.h>

#include <cstdio>

namespace {

using kxonvif::OnvifProxyGuard;
using Guard = OnvifProxyGuard<DeviceBindingProxy>;

// Separate codes let a script tell a camera that refuses from an address where nothing answers.
enum ExitCode : int
{
    kExitOk = 0,
    kExitRefused = 1,  // the camera answered with a fault (a refused token among them)
    kExitNoAnswer = 3, // nothing answered at the address
};

// Prints why a request failed and gives the exit code for it.
int failure(Guard &guard, const char *what)
{
    // The order of the tests decides the message and the code: an authentication fault first, then
    // a transport failure, and whatever remains is reported with the SOAP error text as a refusal.
    // The context still holds the outcome of the last request, so this has to run before the guard
    // is prepared for another one.
    soap *ctx = guard.context();
    if (kxonvif::isAuthenticationFault(ctx)) {
        std::fprintf(stderr, "kxonvif-cli: %s: the camera refused the user name or password\n", what);
        return kExitRefused;
    }
    if (kxonvif::isTransportFailure(ctx)) {
        // The error text is added only when peerBound gives something other than None; otherwise
        // the line ends after address and port.
        std::fprintf(
            stderr, "kxonvif-cli: %s: no answer from %s:%d%s%s\n", what, guard.address().c_str(),
            guard.port(), kxonvif::peerBound(ctx) == kxonvif::PeerBound::None ? "" : ": ",
            kxonvif::peerBound(ctx) == kxonvif::PeerBound::None ? "" : kxonvif::soapErrorText(ctx).c_str());
        return kExitNoAnswer;
    }
    std::fprintf(stderr, "kxonvif-cli: %s failed: %s\n", what, kxonvif::soapErrorText(ctx).c_str());
    return kExitRefused;
}

// Prints the address as serviceUrl builds it from the guard's address and port and the reported
// one, so the output can differ from what the camera sent. An empty report prints nothing.
void printCapability(const char *name, const std::string &reported, const Guard &guard)
{
    if (!reported.empty())
        std::printf("capability %s: %s\n", name,
                    kxonvif::SearchDev::serviceUrl(guard.address(), guard.port(), reported).c_str());
}

const char kUsage[] = "usage: kxonvif-cli info --host H --port P [--user U] [--password W | --password-file "
                      "F] [--time-scale D]\n";

// Asks four questions in a fixed order: clock and capabilities without a token, then services and
// device information with one. The first request that fails ends the command through failure, and
// lines already printed stay valid.
int runInfo(int argc, char **argv)
{
    kxonvifcli::Options options;
    if (!options.parse(argc, argv,
                       {"--host", "--port", "--user", "--password", "--password-file", "--time-scale"}, {}) ||
        !options.has("--host") || !options.has("--port"))
        return kxtool::usageExit(options, kUsage);
    // The fallback of 80 for the port never takes effect, because a missing --port has already led
    // to the usage text. The time scale does fall back to 1.
    uint64_t port = 0, scale = 1;
    std::string password;
    if (!options.number("--port", 1, 65535, 80, port) || !options.number("--time-scale", 1, 1000, 1, scale) ||
        !options.password(password))
        return kxtool::kExitUsage;
    // Set before the guard exists, so that the divisor already applies to everything done through
    // it.
    kxcommon::setTimeScaleDivisor(uint32_t(scale));
    Guard guard(options.text("--host"), int(port), options.text("--user"), password);
    DeviceBindingProxy &device = guard.proxy();
    // The usual ONVIF entry address, needed to ask the first questions; the capabilities answer
    // may replace it below.
    std::string deviceUrl =
        "http://" + guard.address() + ":" + std::to_string(guard.port()) + "/onvif/device_service";

    // The clock is asked without a token, since the token depends on the camera's clock: a failing
    // prepare(true) further down is reported as an unreadable clock. ONVIF lets this request
    // through without a login.
    guard.prepare(false);
    _tds__GetSystemDateAndTime clockRequest;
    _tds__GetSystemDateAndTimeResponse clock;
    if (device.GetSystemDateAndTime(deviceUrl.c_str(), nullptr, &clockRequest, clock) != SOAP_OK)
        return failure(guard, "GetSystemDateAndTime");
    // Each level of the answer is optional and arrives as a pointer. A missing outer element, UTC
    // part, date or time all end in "clock: none", and the command carries on.
    const tt__DateTime *utc = clock.SystemDateAndTime ? clock.SystemDateAndTime->UTCDateTime : nullptr;
    if (utc && utc->Date && utc->Time)
        std::printf("clock: %s\n", kxonvif::CameraTime{utc->Date->Year, utc->Date->Month, utc->Date->Day,
                                                       utc->Time->Hour, utc->Time->Minute, utc->Time->Second}
                                       .text()
                                       .c_str());
    else
        std::printf("clock: none\n");

    guard.prepare(false);
    _tds__GetCapabilities capsRequest;
    // The single category All asks for every service group at once; groups the camera lacks come
    // back as null and are skipped below.
    capsRequest.Category.push_back(tt__CapabilityCategory__All);
    _tds__GetCapabilitiesResponse caps;
    if (device.GetCapabilities(deviceUrl.c_str(), nullptr, &capsRequest, caps) != SOAP_OK)
        return failure(guard, "GetCapabilities");
    if (const tt__Capabilities *c = caps.Capabilities) {
        if (c->Device) {
            printCapability("device", c->Device->XAddr, guard);
            // Later requests go to the device address the camera reported, rebuilt on the host and
            // port in use. If nothing can be rebuilt, the entry address from above stays.
            const std::string rebuilt =
                kxonvif::SearchDev::serviceUrl(guard.address(), guard.port(), c->Device->XAddr);
            if (!rebuilt.empty())
                deviceUrl = rebuilt;
        }
        if (c->Analytics)
            printCapability("analytics", c->Analytics->XAddr, guard);
        if (c->Events)
            printCapability("events", c->Events->XAddr, guard);
        if (c->Imaging)
            printCapability("imaging", c->Imaging->XAddr, guard);
        if (c->Media)
            printCapability("media", c->Media->XAddr, guard);
        if (c->PTZ)
            printCapability("ptz", c->PTZ->XAddr, guard);
    }

    // A missing token is only noted and the request is still sent: a camera that needs no login
    // answers anyway, and one that does reports the refusal through failure.
    if (!guard.prepare(true))
        std::printf("token: none (the camera's clock is not readable)\n");
    _tds__GetServices servicesRequest;
    // Leaves the services' capability details out of the answer, as only namespace and address are
    // printed.
    servicesRequest.IncludeCapability = false;
    _tds__GetServicesResponse services;
    if (device.GetServices(deviceUrl.c_str(), nullptr, &servicesRequest, services) != SOAP_OK)
        return failure(guard, "GetServices");
    for (const tds__Service *service : services.Service)
        if (service)
            std::printf(
                "service %s: %s\n", service->Namespace.c_str(),
                kxonvif::SearchDev::serviceUrl(guard.address(), guard.port(), service->XAddr).c_str());

    // The guard is prepared anew for this request too, as before each of the others; the token
    // made for GetServices is not carried over by hand.
    guard.prepare(true);
    _tds__GetDeviceInformation infoRequest;
    _tds__GetDeviceInformationResponse info;
    if (device.GetDeviceInformation(deviceUrl.c_str(), nullptr, &infoRequest, info) != SOAP_OK)
        return failure(guard, "GetDeviceInformation");
    std::printf("manufacturer: %s\nmodel: %s\nfirmware: %s\nserial: %s\nhardware: %s\n",
                info.Manufacturer.c_str(), info.Model.c_str(), info.FirmwareVersion.c_str(),
                info.SerialNumber.c_str(), info.HardwareId.c_str());
    return kExitOk;
}

const kxtool::CommandRegistrar
    kInfo("info", "--host H --port P [--user U] [--password P | --password-file F] [--time-scale D]",
          "camera clock, capabilities, services and device information (password also from KXONVIF_PASSWORD)",
          runInfo, kxtool::CommandHelp::Own);

} // namespace
