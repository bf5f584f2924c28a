/*
 * Reports a broken fuzz invariant with its file and line, then aborts.
 */
#include "fuzz/FuzzCheck.h"

#include <cstdio>
#include <cstdlib>

void FuzzFail(const char* pszCondition, const char* pszFile, int nLine)
{
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", pszFile, nLine, pszCondition);
    std::abort();
}
