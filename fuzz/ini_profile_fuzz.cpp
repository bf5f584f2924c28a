// The settings file: any text parses; a value written into it reads back after the
// file is saved and read again, and every other value stays as it was.
//
// Input: key length byte, value length byte, key, value, then the file text.

#include <algorithm>
#include <map>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "platform/Cp1251.h"
#include "platform/IniProfile.h"

class CIniProfileFuzzPeer
{
public:
    using Sections = std::vector<CIniProfile::Section>;

    static Sections Parse(const std::string& strText) { return CIniProfile::Parse(strText); }
    static std::string Serialize(const Sections& s) { return CIniProfile::Serialize(s); }
    static void Set(Sections& s, const std::string& k, const std::string& v) { CIniProfile::Set(s, k, v); }

    // Every key and the value that reads for it (the last of duplicates).
    static std::map<std::string, std::string> Values(const Sections& sections)
    {
        std::map<std::string, std::string> values;
        for (const auto& section : sections)
            for (const auto& line : section.lines)
                if (!line.strKey.empty())
                    values[line.strKey] = line.strValue;
        return values;
    }

    static size_t LineCount(const Sections& sections)
    {
        size_t n = 0;
        for (const auto& section : sections)
            n += section.lines.size();
        return n;
    }
};

namespace {

bool ValidUtf8(const std::string& str)
{
    for (size_t nPos = 0; nPos < str.size();)
        if (NextUtf8CodePoint(str, nPos) == 0xFFFD)
            return false;
    return true;
}

// A key the program could use: text in non-empty parts between slashes (QSettings
// folds empty ones away), not QSettings' alias for the top level.
bool UsableKey(const std::string& strKey)
{
    if (strKey.empty() || !ValidUtf8(strKey) || strKey.front() == '/' || strKey.back() == '/' ||
        strKey.find("//") != std::string::npos || strKey.find('\0') != std::string::npos)
        return false;
    return strKey.rfind("General/", 0) != 0 && strKey != "General";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize < 2)
        return 0;
    const char* p = reinterpret_cast<const char*>(pData);
    const size_t nKey = std::min<size_t>(pData[0], nSize - 2);
    const size_t nValue = std::min<size_t>(pData[1], nSize - 2 - nKey);
    const std::string strKey(p + 2, nKey);
    const std::string strValue(p + 2 + nKey, nValue);
    const std::string strText(p + 2 + nKey + nValue, nSize - 2 - nKey - nValue);

    using Peer = CIniProfileFuzzPeer;
    Peer::Sections sections = Peer::Parse(strText);
    const auto before = Peer::Values(sections);

    // Saving what was read changes nothing that reads.
    const std::string strSaved = Peer::Serialize(sections);
    const Peer::Sections reread = Peer::Parse(strSaved);
    FUZZ_CHECK(Peer::Values(reread) == before);
    FUZZ_CHECK(Peer::Serialize(reread) == strSaved);

    if (!UsableKey(strKey) || !ValidUtf8(strValue))
        return 0;
    Peer::Set(sections, strKey, strValue);
    const Peer::Sections written = Peer::Parse(Peer::Serialize(sections));
    auto after = Peer::Values(written);
    const auto it = after.find(strKey);
    FUZZ_CHECK(it != after.end());
    FUZZ_CHECK(it->second == strValue);
    after.erase(it);
    auto expected = before;
    expected.erase(strKey);
    FUZZ_CHECK(after == expected);
    // Lines we do not understand are kept: a write adds at most a header, a blank and a key.
    FUZZ_CHECK(Peer::LineCount(written) <= Peer::LineCount(reread) + 3);
    return 0;
}
