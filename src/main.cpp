/*
 * Passes the command line to Program::Run and returns its result as the exit status.
 */
#include "program/Program.h"

int main(int argc, char** argv) { return Program::Run(argc, argv); }
