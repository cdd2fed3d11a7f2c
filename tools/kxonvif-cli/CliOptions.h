// kxonvif-cli's options: the shared reader with the tool's name and password variable.
#pragma once
#include "kxtool/Options.h"

namespace kxonvifcli {

constexpr char kPasswordVariable[] = "KXONVIF_PASSWORD";

class Options : public kxtool::Options
{
public:
    Options() : kxtool::Options("kxonvif-cli", kPasswordVariable) {}
};

} // namespace kxonvifcli
