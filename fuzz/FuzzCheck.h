#pragma once
// Invariant checks of the fuzz targets: a broken invariant names itself and aborts, so
// libFuzzer keeps the input and the replay test fails.

#include <cstddef>
#include <cstdint>

#include "platform/MessageHost.h"

[[noreturn]] void FuzzFail(const char* pszCondition, const char* pszFile, int nLine);

#define FUZZ_CHECK(cond) ((cond) ? void(0) : FuzzFail(#cond, __FILE__, __LINE__))

// Counts the messages a parser shows instead of showing them.
class CFuzzHost : public IMessageHost
{
public:
    int MessageBox(const std::string&, const std::string&, MsgIcon, MsgButtons) override
    {
        ++m_nMessages;
        return IDOK;
    }
    int m_nMessages = 0;
};

// The entry point every target defines.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize);
