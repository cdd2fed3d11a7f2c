// kxplay-tool: the player SDK on the command line.
#include "kxtool/ToolCommand.h"

int main(int argc, char **argv)
{
    return kxtool::runToolMain("kxplay-tool", argc, argv);
}
