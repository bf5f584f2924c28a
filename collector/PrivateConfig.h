#pragma once
// A temporary copy of the user's settings for one run: the run may map a serial path
// to COM n or have the link store values, and none of it reaches the user's own file.
// $KVELMAR_CONFIG points at the copy for the life of the object (the transport
// library reads it there); the copy and its directory are removed afterwards.
//
// The directory stays locked (flock) while its run lives. A run killed outright cannot
// remove its copy, so each run first removes the copies no live run holds: those left by
// killed runs of the same user.

#include <string>

class CPrivateConfig
{
public:
    CPrivateConfig() = default;
    ~CPrivateConfig();
    CPrivateConfig(const CPrivateConfig&) = delete;
    CPrivateConfig& operator=(const CPrivateConfig&) = delete;

    // Copies strSourcePath (absent: an empty file) and sets $KVELMAR_CONFIG.
    bool Create(const std::string& strSourcePath, std::string& strError);
    const std::string& Path() const { return m_strPath; }

private:
    int m_nLockFd = -1;
    std::string m_strDir;
    std::string m_strPath;
    std::string m_strOldEnv;
    bool m_bHadEnv = false;
};
