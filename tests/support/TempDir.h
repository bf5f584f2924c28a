#pragma once
// A private directory under /tmp for one test, removed with everything in it at the end.

#include <string>

class CTempDir
{
public:
    explicit CTempDir(const std::string& strPrefix = "kvelmar-test");
    ~CTempDir();
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    // Empty when the directory could not be made.
    const std::string& Path() const { return m_strPath; }

private:
    std::string m_strPath;
};
