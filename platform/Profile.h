/*
 * Declares the settings interface that callers read and write through, with the caller's default
 * returned for absent values, and a map-backed store that needs no file.
 */
#pragma once
// Per-user settings store. Sections use '/' ("Settings/CommPort").

#include <map>
#include <string>

class IProfile
{
public:
    // The virtual destructor lets a store be deleted through an IProfile pointer.
    virtual ~IProfile() = default;
    virtual int GetInt(const std::string& strSection, const std::string& strName, int nDefault) = 0;
    virtual std::string GetString(const std::string& strSection, const std::string& strName,
                                  const std::string& strDefault) = 0;
    // The bool reports whether the value was stored; CMemoryProfile always returns true.
    virtual bool WriteInt(const std::string& strSection, const std::string& strName, int nValue) = 0;
    virtual bool WriteString(const std::string& strSection, const std::string& strName,
                             const std::string& strValue) = 0;
};

// In-memory store: tests and headless runs.
class CMemoryProfile : public IProfile
{
public:
    int GetInt(const std::string& strSection, const std::string& strName, int nDefault) override;
    std::string GetString(const std::string& strSection, const std::string& strName,
                          const std::string& strDefault) override;
    bool WriteInt(const std::string& strSection, const std::string& strName, int nValue) override;
    bool WriteString(const std::string& strSection, const std::string& strName, const std::string& strValue) override;

    // Has tells an absent key apart from one that holds the default value, which GetInt and
    // GetString cannot do.
    bool Has(const std::string& strSection, const std::string& strName) const;
    // "Section/Name" -> stored text; ints are kept as decimal text.
    std::map<std::string, std::string> m_Values;
};
