// The one XML namespace table of the generated bindings, as soapcpp2 writes it for onvif.h.
#include "soapH.h"

#include "DeviceBinding.nsmap"
