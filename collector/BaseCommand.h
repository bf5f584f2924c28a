#pragma once
// kvelmar-batch base: the node base without the window (list, export and import as a
// table, add, remove). argv[0] is "base".

int RunBaseCommand(int argc, const char* const* argv);
