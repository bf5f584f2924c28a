#pragma once
// The system's own text for an errno value, in the user's language. The core and the
// transport library share this one.

#include <string>

std::string SystemErrorText(int nErrno);
