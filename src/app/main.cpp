/*
 * Hands the command line to RunProgram, whose result becomes the exit code.
 */
#include "shell/startup.h"

int main(int argc, char** argv)
{
    return mx::RunProgram(argc, argv);
}
