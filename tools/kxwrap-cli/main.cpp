// kxwrap-cli: the JSON API of the own devices on the command line.
#include "kxtool/ToolCommand.h"

int main(int argc, char **argv)
{
    return kxtool::runToolMain("kxwrap-cli", argc, argv);
}
