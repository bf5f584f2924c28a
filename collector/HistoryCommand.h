#pragma once
// kvelmar-batch history runs|conflicts|rejected: what the history kept besides the
// records, listed as CSV on standard output.

// argv[0] is "history". Returns the exit code: 0 listed, 1 not, 2 bad options.
int RunHistoryCommand(int argc, const char* const* argv);
