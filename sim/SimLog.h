#pragma once
// The request log: one line per request when asked for, to a file or standard error.

#include <cstdio>
#include <string>

class CSimLog
{
public:
    CSimLog() = default;
    ~CSimLog();
    CSimLog(const CSimLog&) = delete;
    CSimLog& operator=(const CSimLog&) = delete;

    // Empty path: standard error.
    bool Open(const std::string& strPath, std::string& strError);
    bool Enabled() const { return m_pFile != nullptr; }
    void Line(const std::string& strText);

private:
    FILE* m_pFile = nullptr;
    bool m_bOwned = false;
};
