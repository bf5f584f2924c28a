/*
 * Keeps CMemoryProfile values in one map under the joined section and name. Reads give the
 * caller's default when the key is absent, and writes always succeed.
 */
#include "platform/Profile.h"

#include "platform/ProfileValue.h"

namespace {

// An empty section stores the bare name: ("", "Port") gives "Port", and ("Settings/CommPort",
// "Port") gives "Settings/CommPort/Port".
std::string Key(const std::string& strSection, const std::string& strName)
{
    return strSection.empty() ? strName : strSection + "/" + strName;
}

} // namespace

int CMemoryProfile::GetInt(const std::string& strSection, const std::string& strName, int nDefault)
{
    auto it = m_Values.find(Key(strSection, strName));
    // A key that holds non-numeric text also gives nDefault, through ProfileTextToInt.
    return it == m_Values.end() ? nDefault : ProfileTextToInt(it->second, nDefault);
}

std::string CMemoryProfile::GetString(const std::string& strSection, const std::string& strName,
                                      const std::string& strDefault)
{
    auto it = m_Values.find(Key(strSection, strName));
    return it == m_Values.end() ? strDefault : it->second;
}

bool CMemoryProfile::WriteInt(const std::string& strSection, const std::string& strName, int nValue)
{
    // The value is stored as decimal text, so GetString on the same key returns, for example,
    // "42".
    m_Values[Key(strSection, strName)] = std::to_string(nValue);
    return true;
}

bool CMemoryProfile::WriteString(const std::string& strSection, const std::string& strName, const std::string& strValue)
{
    m_Values[Key(strSection, strName)] = strValue;
    return true;
}

bool CMemoryProfile::Has(const std::string& strSection, const std::string& strName) const
{
    return m_Values.count(Key(strSection, strName)) != 0;
}
