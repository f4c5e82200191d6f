#pragma once
// vexsim's command line: the simulator's configuration and what the program does around it
// (faults, a request log, a wandering reading). Parsing only.

#include <string>
#include <vector>

#include "vex_sim.h"

struct VexsimOptions
{
    vexsim::Config cfg;
    std::vector<vexsim::FaultRule> faults;  // --fault, in order
    std::string logPath;                    // --log; empty: none
    bool wander = false;                    // --wander
    int gases = 0;  // --co2 / --co2-settle given so far (the first sets the starting gas)
};

// Parses argv. -1 when the simulator should run; otherwise the exit status (--help printed:
// 0; a usage error told on stderr: 2).
int ParseVexsimOptions(int argc, char** argv, VexsimOptions* out);
