#pragma once
// The directory of the running executable: the transport library, NodeBase.dat and
// the temporary page file are all found there.

#include <string>

// No trailing separator ("" when the executable lies in the root directory).
extern std::string g_strProgramDir;

// Sets g_strProgramDir from /proc/self/exe; false (and left as it was) if unreadable.
bool InitProgramDir();
