/*
 * Reads and writes a settings file in the INI format QSettings uses, so another program using
 * QSettings can share the file. The constructor parses the file into sections of lines. Each line
 * keeps its raw text, and a key line also keeps its full key "group/name" and its unescaped value.
 * Reads look keys up in this copy in memory under the mutex. Each write first rereads the file,
 * then changes or inserts one line and writes all raw lines back through a temporary file that
 * replaces the old one by rename. Comments, blank lines and anything else unrecognised survive as
 * they were.
 */
#include "platform/IniProfile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Cp1251.h"
#include "platform/ProfileValue.h"

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Only blanks and tabs are trimmed.
std::string Trim(std::string_view str)
{
    size_t nBegin = 0;
    size_t nEnd = str.size();
    while (nBegin < nEnd && (str[nBegin] == ' ' || str[nBegin] == '\t'))
        ++nBegin;
    while (nEnd > nBegin && (str[nEnd - 1] == ' ' || str[nEnd - 1] == '\t'))
        --nEnd;
    return std::string(str.substr(nBegin, nEnd - nBegin));
}

bool IsPlainKeyChar(char32_t ch)
{
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '-' ||
           ch == '.';
}

// Key and group names as QSettings writes them: '/' becomes '\', other characters
// outside [A-Za-z0-9_.-] become %XX (Latin-1) or %UXXXX (UTF-16 units).
std::string EscapeKey(std::string_view strKey)
{
    std::string strOut;
    size_t nPos = 0;
    while (nPos < strKey.size())
    {
        // Examples: a space becomes "%20", and U+1F600 is beyond the BMP, so it becomes the
        // surrogate pair "%UD83D%UDE00".
        const char32_t ch = NextUtf8CodePoint(strKey, nPos);
        if (ch == '/')
        {
            strOut += '\\';
        }
        else if (IsPlainKeyChar(ch))
        {
            strOut += static_cast<char>(ch);
        }
        else if (ch <= 0xFF)
        {
            strOut += '%';
            strOut += kHex[ch >> 4];
            strOut += kHex[ch & 0xF];
        }
        else
        {
            char32_t anUnits[2] = {ch, 0};
            int nUnits = 1;
            if (ch > 0xFFFF)
            {
                // The UTF-16 split: 0x1F600 - 0x10000 = 0xF600 gives a high unit of 0xD800 + 0x3D
                // and a low unit of 0xDC00 + 0x200.
                anUnits[0] = 0xD800 + ((ch - 0x10000) >> 10);
                anUnits[1] = 0xDC00 + ((ch - 0x10000) & 0x3FF);
                nUnits = 2;
            }
            for (int i = 0; i < nUnits; ++i)
            {
                strOut += "%U";
                // Each UTF-16 unit is written as exactly four hex digits, most significant first.
                for (int nShift = 12; nShift >= 0; nShift -= 4)
                    strOut += kHex[(anUnits[i] >> nShift) & 0xF];
            }
        }
    }
    return strOut;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads nDigits hex digits at nPos; -1 when they are not all there.
long ReadHex(std::string_view str, size_t nPos, int nDigits)
{
    // Guards against reading past the end when the digits are cut off.
    if (nPos + nDigits > str.size())
        return -1;
    long nValue = 0;
    for (int i = 0; i < nDigits; ++i)
    {
        const int nDigit = HexValue(str[nPos + i]);
        if (nDigit < 0)
            return -1;
        nValue = nValue * 16 + nDigit;
    }
    return nValue;
}

std::string UnescapeKey(std::string_view strKey)
{
    std::string strOut;
    char32_t nHighSurrogate = 0;
    for (size_t i = 0; i < strKey.size(); ++i)
    {
        const char c = strKey[i];
        long nCode = -1;
        // A "%U" escape needs four hex digits and "%" needs two. If they are not there, nCode
        // stays -1 and the '%' is copied as an ordinary character.
        if (c == '%' && i + 1 < strKey.size() && strKey[i + 1] == 'U')
        {
            nCode = ReadHex(strKey, i + 2, 4);
            if (nCode >= 0)
                i += 5;
        }
        else if (c == '%')
        {
            nCode = ReadHex(strKey, i + 1, 2);
            if (nCode >= 0)
                i += 2;
        }
        // A high surrogate is held back and joined with the low surrogate of the next escape into
        // one code point.
        if (nCode >= 0xD800 && nCode <= 0xDBFF)
        {
            nHighSurrogate = static_cast<char32_t>(nCode);
            continue;
        }
        if (nCode >= 0xDC00 && nCode <= 0xDFFF && nHighSurrogate != 0)
            nCode = 0x10000 + ((nHighSurrogate - 0xD800) << 10) + (nCode - 0xDC00);
        nHighSurrogate = 0;
        if (nCode >= 0)
            AppendUtf8(strOut, static_cast<char32_t>(nCode));
        else
            strOut += c == '\\' ? '/' : c;
    }
    return strOut;
}

// A value as QSettings writes a string: C-style escapes for controls, '"' and '\',
// quotes around a value holding ';' ',' '=' or starting/ending with a blank, '@'
// doubled at the start. UTF-8 is written as it is.
std::string EscapeValue(std::string_view strValue)
{
    std::string strOut;
    // QSettings reads a leading '@' as the mark of a typed value (such as @ByteArray), so a plain
    // text starting with '@' is written with "@@".
    if (!strValue.empty() && strValue[0] == '@')
        strOut += '@';
    bool bQuote = false;
    bool bEscapeNextHex = false;
    for (char c : strValue)
    {
        const unsigned char ch = static_cast<unsigned char>(c);
        // UnescapeValue reads up to six hex digits after "\x". So a hex digit that follows such an
        // escape is escaped as well: byte 0x01 followed by "A" becomes "\x01\x41", not "\x01A",
        // which would read back as 0x1A.
        if (bEscapeNextHex && HexValue(c) >= 0)
        {
            strOut += "\\x";
            strOut += kHex[ch >> 4];
            strOut += kHex[ch & 0xF];
            continue;
        }
        bEscapeNextHex = false;
        // clang-format off
        switch (c)
        {
        case '\a': strOut += "\\a"; break;
        case '\b': strOut += "\\b"; break;
        case '\f': strOut += "\\f"; break;
        case '\n': strOut += "\\n"; break;
        case '\r': strOut += "\\r"; break;
        case '\t': strOut += "\\t"; break;
        case '\v': strOut += "\\v"; break;
        case '"': strOut += "\\\""; break;
        case '\\': strOut += "\\\\"; break;
        default:
            if (c == ';' || c == ',' || c == '=')
                bQuote = true;
            // Other control bytes and DEL are written as "\xHH".
            if (ch <= 0x1F || ch == 0x7F)
            {
                strOut += "\\x";
                strOut += kHex[ch >> 4];
                strOut += kHex[ch & 0xF];
                bEscapeNextHex = true;
            }
            else
            {
                strOut += c;
            }
        }
        // clang-format on
    }
    // Tabs are already escaped, so only a space can lie at either end. Such a value is quoted so
    // the reader's trimming does not lose it.
    if (bQuote || (!strOut.empty() && (strOut.front() == ' ' || strOut.back() == ' ')))
        strOut = '"' + strOut + '"';
    return strOut;
}

// The inverse of EscapeValue for a trimmed value text. An unquoted ';' starts a
// comment. A comma-separated list (QSettings' string list) is kept as one text.
std::string UnescapeValue(std::string_view strRaw)
{
    std::string strOut;
    bool bInQuotes = false;
    size_t nEndOfQuoted = 0; // blanks before an unquoted ';' are trimmed, quoted ones kept
    for (size_t i = 0; i < strRaw.size(); ++i)
    {
        const char c = strRaw[i];
        if (c == '"')
        {
            // Quotes are dropped and only toggle the state. nEndOfQuoted keeps the output length
            // at the last quote. Example: `"a "  ; c` gives "a " followed by two blanks, which are
            // trimmed at the ';' back down to "a ".
            bInQuotes = !bInQuotes;
            nEndOfQuoted = strOut.size();
            continue;
        }
        if (c == ';' && !bInQuotes)
        {
            while (strOut.size() > nEndOfQuoted && (strOut.back() == ' ' || strOut.back() == '\t'))
                strOut.pop_back();
            break;
        }
        // A backslash that is the last character is kept as it is.
        if (c != '\\' || i + 1 >= strRaw.size())
        {
            strOut += c;
            continue;
        }
        const char e = strRaw[++i];
        // clang-format off
        switch (e)
        {
        case 'a': strOut += '\a'; break;
        case 'b': strOut += '\b'; break;
        case 'f': strOut += '\f'; break;
        case 'n': strOut += '\n'; break;
        case 'r': strOut += '\r'; break;
        case 't': strOut += '\t'; break;
        case 'v': strOut += '\v'; break;
        case 'x':
        {
            char32_t nCode = 0;
            int nDigits = 0;
            // Up to six hex digits form one code point, which is written as UTF-8: "\x41" gives
            // "A", and "\xe9" gives the two bytes of U+00E9.
            while (i + 1 < strRaw.size() && HexValue(strRaw[i + 1]) >= 0 && nDigits < 6)
            {
                nCode = nCode * 16 + HexValue(strRaw[++i]);
                ++nDigits;
            }
            AppendUtf8(strOut, nCode);
            break;
        }
        default:
            // Up to three octal digits in all: "\101" gives "A".
            if (e >= '0' && e <= '7')
            {
                char32_t nCode = e - '0';
                for (int n = 0; n < 2 && i + 1 < strRaw.size() && strRaw[i + 1] >= '0' &&
                                strRaw[i + 1] <= '7';
                     ++n)
                    nCode = nCode * 8 + (strRaw[++i] - '0');
                AppendUtf8(strOut, nCode);
            }
            else
            {
                strOut += e; // \" \\ \' \? and anything unknown stand for themselves
            }
        }
        // clang-format on
    }
    // Undoes the '@' doubling of EscapeValue.
    if (strOut.rfind("@@", 0) == 0)
        strOut.erase(0, 1);
    return strOut;
}

bool ReadWholeFile(const std::string& strPath, std::string& strText)
{
    // Binary mode, so the CR bytes reach Parse unchanged. A file that cannot be opened gives false
    // and leaves strText as it was.
    std::ifstream file(strPath, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream stream;
    stream << file.rdbuf();
    strText = stream.str();
    return true;
}

std::string HomeDir()
{
    // HOME is used first, then the password entry, then "/".
    const char* pszHome = std::getenv("HOME");
    if (pszHome != nullptr && *pszHome != '\0')
        return pszHome;
    // The reentrant form: the transport reads settings on the link's worker thread.
    passwd entry{};
    passwd* pw = nullptr;
    char szBuffer[4096];
    if (getpwuid_r(getuid(), &entry, szBuffer, sizeof(szBuffer), &pw) != 0 || pw == nullptr || pw->pw_dir == nullptr)
        return "/";
    return pw->pw_dir;
}

} // namespace

CIniProfile::CIniProfile(const std::string& strName, const std::string& strPath)
    : m_strPath(strPath.empty() ? DefaultPath(strName) : strPath)
{
    // A missing file leaves the text empty; Parse then returns only the empty headerless section.
    std::string strText;
    ReadWholeFile(m_strPath, strText);
    m_Sections = Parse(strText);
}

std::string CIniProfile::DefaultPath(const std::string& strName)
{
    // KVELMAR_CONFIG names the whole file. Otherwise the path is built from the configuration
    // folder, "Tervan" and the profile name with ".conf".
    const char* pszFile = std::getenv("KVELMAR_CONFIG");
    if (pszFile != nullptr && *pszFile != '\0')
        return pszFile;
    const char* pszConfig = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the XDG rules say.
    const std::string strConfig =
        (pszConfig != nullptr && pszConfig[0] == '/') ? std::string(pszConfig) : HomeDir() + "/.config";
    return strConfig + "/Tervan/" + strName + ".conf";
}

std::vector<CIniProfile::Section> CIniProfile::Parse(const std::string& strText)
{
    std::vector<Section> sections(1); // lines before the first header
    // A line ends at LF, CR LF or a lone CR, as QSettings reads it: a stray CR must not
    // stay in a line, or every save would turn it into a line end of its own.
    for (size_t nPos = 0; nPos < strText.size();)
    {
        // Example: "a\r\nb\rc" gives the lines "a", "b" and "c". A final line end adds no empty
        // line, but "a\n\n" gives "a" and "".
        const size_t nEnd = std::min(strText.find_first_of("\r\n", nPos), strText.size());
        const std::string strLine = strText.substr(nPos, nEnd - nPos);
        nPos = nEnd + 1;
        if (nEnd < strText.size() && strText[nEnd] == '\r' && nPos < strText.size() && strText[nPos] == '\n')
            ++nPos;
        const std::string strTrimmed = Trim(strLine);
        Line line{strLine, {}, {}};
        if (!strTrimmed.empty() && strTrimmed[0] == '[')
        {
            const size_t nClose = strTrimmed.rfind(']');
            if (nClose != std::string::npos)
            {
                std::string strGroup = UnescapeKey(strTrimmed.substr(1, nClose - 1));
                if (strGroup == "General")
                    strGroup.clear();
                sections.push_back(Section{strGroup, {line}});
                continue;
            }
        }
        const size_t nEq = strTrimmed.find('=');
        // A key line needs an '=' after at least one character and must not start with ';' or '#'.
        // Anything else keeps an empty strKey and is only carried along.
        if (!strTrimmed.empty() && strTrimmed[0] != ';' && strTrimmed[0] != '#' && nEq != std::string::npos && nEq > 0)
        {
            const std::string strKey = UnescapeKey(Trim(strTrimmed.substr(0, nEq)));
            const std::string& strGroup = sections.back().strGroup;
            line.strKey = strGroup.empty() ? strKey : strGroup + "/" + strKey;
            line.strValue = UnescapeValue(Trim(strTrimmed.substr(nEq + 1)));
        }
        // Every line is stored, key or not, so Serialize can give the file back as it was read.
        sections.back().lines.push_back(line);
    }
    return sections;
}

// Every line ends with '\n', so a CR LF file comes back with LF line ends.
std::string CIniProfile::Serialize(const std::vector<Section>& sections)
{
    std::string strText;
    for (const Section& section : sections)
        for (const Line& line : section.lines)
            strText += line.strRaw + '\n';
    return strText;
}

const CIniProfile::Line* CIniProfile::Find(const std::vector<Section>& sections, const std::string& strKey)
{
    const Line* pFound = nullptr; // the last of duplicates wins
    for (const Section& section : sections)
        for (const Line& line : section.lines)
            if (line.strKey == strKey)
                pFound = &line;
    return pFound;
}

void CIniProfile::Set(std::vector<Section>& sections, const std::string& strKey, const std::string& strValue)
{
    // The group is the text before the first '/': "Settings/CommPort/Device1" gives group
    // "Settings" and subkey "CommPort/Device1", which EscapeKey writes as "CommPort\Device1".
    const size_t nSlash = strKey.find('/');
    const std::string strGroup = nSlash == std::string::npos ? std::string() : strKey.substr(0, nSlash);
    const std::string strSubKey = nSlash == std::string::npos ? strKey : strKey.substr(nSlash + 1);
    const Line newLine{EscapeKey(strSubKey) + "=" + EscapeValue(strValue), strKey, strValue};

    Line* pExisting = nullptr; // the last of duplicates, the one that is read
    const Section* pExistingSection = nullptr;
    for (Section& section : sections)
        for (Line& line : section.lines)
            if (line.strKey == strKey)
            {
                pExisting = &line;
                pExistingSection = &section;
            }
    if (pExisting != nullptr)
    {
        // The line keeps its place, so its key is written relative to the group it stands
        // in, which need not be the first part of the key ("[Settings\CommPort]" holding
        // "Device1", or a full key before any header).
        const std::string& strHere = pExistingSection->strGroup;
        // Parse builds a key as the section's group plus "/" plus the name, so the key starts with
        // strHere and "/" and the substr stays in range.
        const std::string strRelative = strHere.empty() ? strKey : strKey.substr(strHere.size() + 1);
        *pExisting = Line{EscapeKey(strRelative) + "=" + EscapeValue(strValue), strKey, strValue};
        return;
    }
    // Into the last section of that group, after its last key; sections[0] has no header.
    for (size_t s = sections.size(); s-- > 1;)
    {
        Section& section = sections[s];
        if (section.strGroup != strGroup)
            continue;
        // The new key goes after the last key line, or right after the header when there is none.
        // Example: "[G]", "a=1", "" puts it at index 2, before the blank line, so trailing blanks
        // and comments stay at the end of the section.
        size_t nAfter = 1;
        for (size_t i = 1; i < section.lines.size(); ++i)
            if (!section.lines[i].strKey.empty())
                nAfter = i + 1;
        section.lines.insert(section.lines.begin() + nAfter, newLine);
        return;
    }
    Section section{strGroup, {}};
    const std::vector<Line>& lastLines = sections.back().lines;
    // A blank line is added before the new header unless the file already ends with a blank line.
    // The empty group is written as "[General]", which Parse maps back to the empty group.
    if (!lastLines.empty() && !Trim(lastLines.back().strRaw).empty())
        sections.back().lines.push_back(Line{});
    section.lines.push_back(Line{"[" + EscapeKey(strGroup.empty() ? "General" : strGroup) + "]", {}, {}});
    section.lines.push_back(newLine);
    sections.push_back(section);
}

int CIniProfile::GetInt(const std::string& strSection, const std::string& strName, int nDefault)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    // Reads only the copy in memory; changes made by others to the file are seen only after the
    // next Write rereads it.
    const Line* pLine = Find(m_Sections, strSection + "/" + strName);
    return pLine == nullptr ? nDefault : ProfileTextToInt(pLine->strValue, nDefault);
}

std::string CIniProfile::GetString(const std::string& strSection, const std::string& strName,
                                   const std::string& strDefault)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    const Line* pLine = Find(m_Sections, strSection + "/" + strName);
    return pLine == nullptr ? strDefault : pLine->strValue;
}

bool CIniProfile::WriteInt(const std::string& strSection, const std::string& strName, int nValue)
{
    return Write(strSection + "/" + strName, std::to_string(nValue));
}

bool CIniProfile::WriteString(const std::string& strSection, const std::string& strName, const std::string& strValue)
{
    return Write(strSection + "/" + strName, strValue);
}

bool CIniProfile::Write(const std::string& strKey, const std::string& strValue)
{
    // The lock covers the reread, the change and the save, so two writers in this process cannot
    // lose each other's values. If the file cannot be read, the copy in memory is used.
    std::lock_guard<std::mutex> lock(m_Lock);
    // Merge into what is on disk now: the Qt window may have written other values.
    std::string strDisk;
    if (ReadWholeFile(m_strPath, strDisk))
        m_Sections = Parse(strDisk);
    Set(m_Sections, strKey, strValue);
    return SaveFile(Serialize(m_Sections));
}

bool CIniProfile::SaveFile(const std::string& strText)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // An error from create_directories is not checked here; it surfaces when mkostemp cannot
    // create the temporary file.
    const fs::path dir = fs::path(m_strPath).parent_path();
    if (!dir.empty())
        fs::create_directories(dir, error);

    // The temporary file lies in the same folder, so the rename replaces the file in one step and
    // readers see either the old or the new text whole.
    std::string strTemp = m_strPath + ".XXXXXX";
    const int fd = mkostemp(strTemp.data(), O_CLOEXEC); // created 0600
    if (fd < 0)
        return false;
    struct stat st;
    if (stat(m_strPath.c_str(), &st) == 0)
        fchmod(fd, st.st_mode & 07777); // keep the mode the file had
    bool bOk = true;
    size_t nDone = 0;
    while (bOk && nDone < strText.size())
    {
        const ssize_t n = write(fd, strText.data() + nDone, strText.size() - nDone);
        if (n < 0 && errno == EINTR)
            continue;
        bOk = n > 0;
        if (bOk)
            nDone += static_cast<size_t>(n);
    }
    // fsync makes the content reach the disk before the rename points the name at it.
    bOk = bOk && fsync(fd) == 0;
    // close always runs, even after a failed write or fsync.
    bOk = (close(fd) == 0) && bOk;
    bOk = bOk && rename(strTemp.c_str(), m_strPath.c_str()) == 0;
    // On any failure the temporary file is removed and the old file stays as it was.
    if (!bOk)
        unlink(strTemp.c_str());
    return bOk;
}
