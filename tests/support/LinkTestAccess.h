#pragma once
// The steps of the link's worker that tests and benchmarks drive directly, on their own
// thread while no operation runs (the link's friend).

#include <cstdint>
#include <string>

#include "link/CorrectorLink.h"

class CLinkTestAccess
{
public:
    // The worker is inside a transport call (Enter) or has just left it (Leave).
    static bool EnterTransport(CCorrectorLink& link) { return link.EnterTransport(); }
    static void LeaveTransport(CCorrectorLink& link) { link.LeaveTransport(); }
    static int ReadArchive(CCorrectorLink& link, CorrectorImage& image, int nArchive, int bFull)
    {
        return link.ReadArchive(image, nArchive, bFull);
    }
    static int ReadWholeArchive(CCorrectorLink& link, int bFull) { return link.ReadWholeArchive(bFull); }
    static std::string FormatByteLine(const char* pszLabel, const uint8_t* pBytes, int32_t nCount, int nMinute,
                                      int nSecond, int nMillisecond)
    {
        return CCorrectorLink::FormatByteLine(pszLabel, pBytes, nCount, nMinute, nSecond, nMillisecond);
    }
};
