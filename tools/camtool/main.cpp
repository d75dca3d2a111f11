/*
 * Passes the arguments after the program name to camtool::Run, whose result is the exit status.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "CamTool.h"

int main(int argc, char** argv) {
    return camtool::Run(std::vector<std::string>(argv + 1, argv + argc), stdout, stderr);
}
