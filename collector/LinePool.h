#pragma once
// The threads of a collection run: the lines are read at once, nJobs at a time.

#include <functional>

// Lines over GPRS spend nearly all their time waiting for replies (150-500 ms each), so
// many are read at once: 256 lines read a thousand correctors in well under a minute
// and stay, with a socket each, far below the 1024 descriptors a process gets by default.
// Serial ports and modems are lines of their own, as few as the ports there are.
constexpr int kMaxDefaultJobs = 256;

// Calls readLine(0 .. nLines-1), each once, on at most nJobs threads (0: up to
// kMaxDefaultJobs); returns once every line has been read.
void RunLinePool(int nLines, int nJobs, const std::function<void(int nLine)>& readLine);

// Every line holds a socket or a port: a run of many lines may use all the descriptors
// it is allowed, not only the default share of them.
void RaiseDescriptorLimit();
