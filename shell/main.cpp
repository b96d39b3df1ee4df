// SPDX-License-Identifier: MIT
#include "shell/startup.h"

// Hands the command line to RunProgram, whose result becomes the exit status.
int main(int argc, char** argv) { return shell::RunProgram(argc, argv); }
