#pragma once
// kvelmar-batch report: the daily, monthly or events page of one corrector over any
// period the history holds, built by the same page builders as the window's pages.

// argv[0] is "report". Returns the exit code: 0 written, 1 not written, 2 bad options.
int RunHistoryReport(int argc, const char* const* argv);
