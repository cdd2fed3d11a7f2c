// kxonvif-cli: the ONVIF client on the command line.
#include "kxtool/ToolCommand.h"

int main(int argc, char **argv)
{
    return kxtool::runToolMain("kxonvif-cli", argc, argv);
}
