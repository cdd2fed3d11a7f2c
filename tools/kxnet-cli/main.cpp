// kxnet-cli: the network client on the command line.
#include "kxtool/ToolCommand.h"

int main(int argc, char **argv)
{
    return kxtool::runToolMain("kxnet-cli", argc, argv);
}
