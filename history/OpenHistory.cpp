#include <cctype>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <vector>

#include "device/ArchiveRing.h"
#include "history/History.h"
#include "history/HistoryTexts.h"
#include "history/StoredHistory.h"
#include "history/postgres/PgStore.h"
#include "history/sqlite/SqliteStore.h"
#include "platform/FormatText.h"

namespace {

// Only the text is lowered, so the prefix must be given in lower case. An empty prefix matches
// anything.
bool StartsWithNoCase(const std::string& strText, const char* pszPrefix)
{
    size_t i = 0;
    for (; pszPrefix[i] != '\0'; ++i)
        if (i >= strText.size() ||
            std::tolower(static_cast<unsigned char>(strText[i])) != static_cast<unsigned char>(pszPrefix[i]))
            return false;
    return true;
}

bool IsServerLocation(const std::string& strLocation)
{
    return StartsWithNoCase(strLocation, "postgresql://") || StartsWithNoCase(strLocation, "postgres://");
}

// "file:..." would be taken as an SQLite URI (a database in memory, another VFS), and
// "name://..." as nothing the program can open: a location is a path or a server.
bool IsOtherUri(const std::string& strLocation)
{
    if (StartsWithNoCase(strLocation, "file:"))
        return true;
    const size_t nColon = strLocation.find("://");
    if (nColon == std::string::npos || nColon == 0)
        return false;
    for (size_t i = 0; i < nColon; ++i)
    {
        const unsigned char ch = static_cast<unsigned char>(strLocation[i]);
        if (!std::isalnum(ch) && ch != '+' && ch != '-' && ch != '.')
            return false;
    }
    return true;
}

// A key=value connection string ("host=... password=..."): key words, '=' and values.
bool IsKeywordString(const std::string& strLocation)
{
    // Everything before the first '=' must look like key words. So "host=db user=a" counts, while
    // C:\x=1.db does not, because its ':' ends the test.
    const size_t nEq = strLocation.find('=');
    if (nEq == std::string::npos || nEq == 0)
        return false;
    for (size_t i = 0; i < nEq; ++i)
    {
        const unsigned char ch = static_cast<unsigned char>(strLocation[i]);
        if (!std::isalnum(ch) && ch != '_' && !std::isspace(ch))
            return false;
    }
    return true;
}

// Masks the value of every key=value pair whose key is "password" (any case) in a
// connection string: values end at a space unless quoted with '...'.
std::string MaskedKeywords(const std::string& strText, std::vector<std::string>* pSecrets)
{
    std::string strOut;
    size_t i = 0;
    while (i < strText.size())
    {
        if (std::isspace(static_cast<unsigned char>(strText[i])))
        {
            strOut += strText[i++];
            continue;
        }
        size_t nKeyEnd = i;
        while (nKeyEnd < strText.size() && strText[nKeyEnd] != '=' &&
               !std::isspace(static_cast<unsigned char>(strText[nKeyEnd])))
            ++nKeyEnd;
        const std::string strKey = strText.substr(i, nKeyEnd - i);
        size_t nValue = nKeyEnd;
        while (nValue < strText.size() && std::isspace(static_cast<unsigned char>(strText[nValue])))
            ++nValue;
        // A token with no '=' after it is copied as it is. Spaces around '=' are dropped in the
        // output.
        if (nValue >= strText.size() || strText[nValue] != '=')
        {
            strOut += strText.substr(i, nKeyEnd - i);
            i = nKeyEnd;
            continue;
        }
        ++nValue;
        while (nValue < strText.size() && std::isspace(static_cast<unsigned char>(strText[nValue])))
            ++nValue;
        size_t nEnd = nValue;
        // A quoted value runs to the closing quote, skipping backslash-escaped characters, and
        // keeps its quotes both in the output and in pSecrets.
        if (nEnd < strText.size() && strText[nEnd] == '\'')
        {
            for (++nEnd; nEnd < strText.size() && strText[nEnd] != '\''; ++nEnd)
                if (strText[nEnd] == '\\' && nEnd + 1 < strText.size())
                    ++nEnd;
            if (nEnd < strText.size())
                ++nEnd;
        }
        else
            while (nEnd < strText.size() && !std::isspace(static_cast<unsigned char>(strText[nEnd])))
                ++nEnd;
        // Matches exactly the key password, in any case. For example, "host=db PASSWORD='a b'"
        // becomes "host=db PASSWORD=***".
        const bool bSecret = StartsWithNoCase(strKey, "password") && strKey.size() == 8;
        if (bSecret && pSecrets)
            pSecrets->push_back(strText.substr(nValue, nEnd - nValue));
        strOut += strKey + "=" + (bSecret ? std::string("***") : strText.substr(nValue, nEnd - nValue));
        i = nEnd;
    }
    return strOut;
}

// A URL: the password of the user info, and the value of every password= parameter.
std::string MaskedServerUrl(const std::string& strUrl, std::vector<std::string>* pSecrets)
{
    // Only called for text holding "://", so nStart lands just past the scheme.
    const size_t nStart = strUrl.find("://") + 3;
    // The authority ends at the first '/', '?' or '#' after the last '@' before them: a
    // password may itself hold '/' or '?', a host never holds '@'.
    size_t nAt = std::string::npos;
    for (size_t i = nStart; i < strUrl.size(); ++i)
        if (strUrl[i] == '@')
            nAt = i;
    std::string strOut = strUrl;
    size_t nQueryFrom = nStart;
    if (nAt != std::string::npos)
    {
        const size_t nColon = strUrl.find(':', nStart);
        if (nColon != std::string::npos && nColon < nAt)
        {
            if (pSecrets)
                pSecrets->push_back(strUrl.substr(nColon + 1, nAt - nColon - 1));
            strOut = strUrl.substr(0, nColon + 1) + "***" + strUrl.substr(nAt);
            // nColon + 4 is the '@' after the inserted "***", so the query is looked for only past
            // the user info.
            nQueryFrom = nColon + 4;
        }
    }
    const size_t nQuery = strOut.find('?', nQueryFrom);
    if (nQuery == std::string::npos)
        return strOut;
    std::string strMasked = strOut.substr(0, nQuery + 1);
    size_t i = nQuery + 1;
    // The <= takes in a last, empty pair after a trailing '&', so the text is rebuilt in full:
    // "?a=1&" stays "?a=1&".
    while (i <= strOut.size())
    {
        size_t nEnd = strOut.find('&', i);
        if (nEnd == std::string::npos)
            nEnd = strOut.size();
        const std::string strPair = strOut.substr(i, nEnd - i);
        const size_t nEq = strPair.find('=');
        const std::string strKey = strPair.substr(0, nEq);
        if (nEq != std::string::npos && strKey.size() == 8 && StartsWithNoCase(strKey, "password"))
        {
            if (pSecrets)
                pSecrets->push_back(strPair.substr(nEq + 1));
            strMasked += strKey + "=***";
        }
        else
            strMasked += strPair;
        if (nEnd < strOut.size())
            strMasked += '&';
        i = nEnd + 1;
    }
    return strMasked;
}

} // namespace

std::unique_ptr<IHistory> OpenHistory(const std::string& strLocation, std::string& strError, HistoryAccess access)
{
    if (strLocation.empty())
    {
        strError = hist::kEmptyLocation;
        return nullptr;
    }
    const bool bServer = IsServerLocation(strLocation);
    // Refused locations are shown masked, so a password in a key=value string never reaches the
    // message.
    if (!bServer && (IsOtherUri(strLocation) || IsKeywordString(strLocation)))
    {
        strError = FormatText(hist::kBadLocation, ShownHistoryLocation(strLocation).c_str());
        return nullptr;
    }
    const bool bRead = access == HistoryAccess::Read;
    // A null store is passed on as null, and strError is the one handed to the opener.
    std::unique_ptr<IHistoryStore> pStore =
        bServer ? OpenPgStore(strLocation, bRead, strError) : OpenSqliteStore(strLocation, bRead, strError);
    if (!pStore)
        return nullptr;
    return std::make_unique<CStoredHistory>(std::move(pStore));
}

namespace {

std::string Shown(const std::string& strLocation, std::vector<std::string>* pSecrets)
{
    // "file:" text without "://" is shown unchanged. URLs and key=value strings are masked, and
    // paths are left as they are.
    if (IsOtherUri(strLocation) || IsServerLocation(strLocation))
        return strLocation.find("://") != std::string::npos ? MaskedServerUrl(strLocation, pSecrets) : strLocation;
    return IsKeywordString(strLocation) ? MaskedKeywords(strLocation, pSecrets) : strLocation;
}

void ReplaceAll(std::string& strText, const std::string& strWhat)
{
    if (strWhat.empty())
        return;
    // Searching again 3 past each match skips the "***" just put in, so no text is rescanned. The
    // empty check keeps find from matching at every position.
    for (size_t nAt = strText.find(strWhat); nAt != std::string::npos; nAt = strText.find(strWhat, nAt + 3))
        strText.replace(nAt, strWhat.size(), "***");
}

} // namespace

std::string ShownHistoryLocation(const std::string& strLocation)
{
    return Shown(strLocation, nullptr);
}

std::string WithoutSecrets(const std::string& strText, const std::string& strLocation)
{
    std::vector<std::string> secrets;
    Shown(strLocation, &secrets);
    std::string strOut = strText;
    // The whole location is replaced first, so a message quoting it in full keeps no part of it.
    ReplaceAll(strOut, strLocation);
    for (const std::string& strSecret : secrets)
    {
        ReplaceAll(strOut, strSecret);
        // A server that misreads the location quotes a piece of it.
        size_t nStart = 0;
        // Pieces of a password between delimiter characters are masked too when at least 2
        // characters long. For example, secret ab/cd also hides ab and cd, while single characters
        // are left alone.
        for (size_t i = 0; i <= strSecret.size(); ++i)
            if (i == strSecret.size() || std::string_view("/?@:&=#'\\ ").find(strSecret[i]) != std::string::npos)
            {
                if (i - nStart >= 2)
                    ReplaceAll(strOut, strSecret.substr(nStart, i - nStart));
                nStart = i + 1;
            }
    }
    return strOut;
}

namespace {

// The lock guards both setting the callback and each call, so a callback is never swapped
// mid-call. A callback must not log through HistoryLog itself, since std::mutex is not recursive.
std::mutex g_LogLock;
std::function<void(const std::string&)> g_Log;

} // namespace

void SetHistoryLog(std::function<void(const std::string&)> log)
{
    std::lock_guard<std::mutex> lock(g_LogLock);
    g_Log = std::move(log);
}

void HistoryLog(const std::string& strLine)
{
    std::lock_guard<std::mutex> lock(g_LogLock);
    if (g_Log)
        g_Log(strLine);
    else
        std::fprintf(stderr, "%s\n", strLine.c_str());
}

bool UsableSerial(const std::string& strSerial)
{
    // Control characters and DEL make a serial unusable. An empty or all-space serial has nothing
    // visible and is refused too, while bytes from 0x80 up pass.
    bool bVisible = false;
    for (unsigned char ch : strSerial)
    {
        if (ch < 0x20 || ch == 0x7F)
            return false;
        bVisible = bVisible || ch != ' ';
    }
    return bVisible;
}

bool ValidStamp(const DeviceStamp& stamp)
{
    // Years count from 2000, as in the keys. The day is checked against DaysInMonth of that year
    // and month.
    return stamp.Month >= 1 && stamp.Month <= 12 && stamp.Day >= 1 &&
           stamp.Day <= DaysInMonth(2000 + stamp.Year, stamp.Month) && stamp.Hour <= 23;
}

bool ValidDateTime(const DeviceDateTime& stamp)
{
    return ValidStamp(stamp.Stamp) && stamp.Minute <= 59 && stamp.Second <= 59;
}
