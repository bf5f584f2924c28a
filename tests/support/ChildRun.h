#pragma once
// Runs a whole program for an end-to-end test: the real kvelmar under xvfb-run.

#include <string>
#include <vector>

// xvfb-run and Xvfb are installed.
bool HaveXvfb();

// Runs args (args[0] looked up on PATH) with extra "NAME=value" environment entries in a
// process group of its own; the exit status, or -1 when it was still running after
// nSeconds and had to be killed (with everything it started).
int RunWithin(const std::vector<std::string>& args, const std::vector<std::string>& env, int nSeconds);
