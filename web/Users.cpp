/*
 * Keeps the users as a map from name to a libsodium argon2id string. Load fills the map from the
 * file, and Set and Remove change it in memory only. Save writes it back through a temporary file
 * and a rename, and Verify checks a password against it. StartCrypto has to succeed first, because
 * libsodium needs sodium_init before its other calls.
 */
#include "web/Users.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileUtil.h"
#include "platform/FormatText.h"
#include "platform/SystemError.h"
#include "web/WebTexts.h"

bool StartCrypto()
{
    // sodium_init gives 0 on the first start and 1 when it has already started; only a negative
    // value is failure.
    return sodium_init() >= 0;
}

bool UsableUserName(const std::string& strName)
{
    if (strName.empty() || strName.size() > 64)
        return false;
    for (const char c : strName)
    {
        const auto b = static_cast<unsigned char>(c);
        // Every byte of 0x80 or above passes, so UTF-8 letters are taken byte by byte without
        // checking that they are well formed. ':' and '#' are refused, so a name can neither split
        // a NAME:HASH line nor start a comment line.
        const bool bOk = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '.' ||
                         b == '-' || b == '_' || b >= 0x80;
        if (!bOk)
            return false;
    }
    return true;
}

bool CUsers::Load(const std::string& strPath, std::string& strError)
{
    // Cleared first, so a missing file leaves no users, and a bad line returns with the lines
    // before it already loaded.
    m_Hashes.clear();
    std::string strText;
    if (const int nError = ReadFileBytes(strPath, strText); nError == ENOENT)
        return true;
    else if (nError != 0)
    {
        strError = strPath + ": " + SystemErrorText(nError);
        return false;
    }
    int nLine = 0;
    size_t nAt = 0;
    while (nAt < strText.size())
    {
        size_t nEnd = strText.find('\n', nAt);
        if (nEnd == std::string::npos)
            nEnd = strText.size();
        const std::string strLine = strText.substr(nAt, nEnd - nAt);
        nAt = nEnd + 1;
        ++nLine;
        if (strLine.empty() || strLine[0] == '#')
            continue;
        const size_t nColon = strLine.find(':');
        // A line is refused when it has no ':', has a name UsableUserName rejects, has a hash not
        // starting with $argon2id$, or has a hash too long to fit crypto_pwhash_STRBYTES with its
        // terminating zero.
        if (nColon == std::string::npos || !UsableUserName(strLine.substr(0, nColon)) ||
            strLine.compare(nColon + 1, 10, "$argon2id$") != 0 || strLine.size() - nColon - 1 >= crypto_pwhash_STRBYTES)
        {
            strError = FormatText(web_text::kUsersBadLine, strPath.c_str(), nLine);
            return false;
        }
        // A name given twice keeps the hash of its later line.
        m_Hashes[strLine.substr(0, nColon)] = strLine.substr(nColon + 1);
    }
    return true;
}

bool CUsers::Save(const std::string& strPath, std::string& strError) const
{
    std::string strText;
    for (const auto& [strName, strHash] : m_Hashes)
        strText += strName + ":" + strHash + "\n";
    std::string strTemp = strPath + ".XXXXXX";
    // mkstemp makes the file readable by its owner only.
    const int fd = mkstemp(strTemp.data());
    // errno is read before later calls can change it, and only the first error is kept and
    // reported.
    int nError = fd < 0 ? errno : WriteAllBytes(fd, strText);
    if (fd >= 0)
    {
        if (nError == 0 && fsync(fd) != 0)
            nError = errno;
        if (close(fd) != 0 && nError == 0)
            nError = errno;
        if (nError == 0 && std::rename(strTemp.c_str(), strPath.c_str()) != 0)
            nError = errno;
        // On failure the temporary is removed and the file at strPath is left as it was.
        if (nError != 0)
            unlink(strTemp.c_str());
    }
    if (nError != 0)
        strError = strPath + ": " + SystemErrorText(nError);
    return nError == 0;
}

bool CUsers::Set(const std::string& strName, const std::string& strPassword, std::string& strError)
{
    char szHash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(szHash, strPassword.data(), strPassword.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
    {
        strError = web_text::kHashFailed;
        return false;
    }
    m_Hashes[strName] = szHash;
    return true;
}

bool CUsers::Remove(const std::string& strName)
{
    return m_Hashes.erase(strName) != 0;
}

bool CUsers::Verify(const std::string& strName, const std::string& strPassword) const
{
    const auto it = m_Hashes.find(strName);
    if (it == m_Hashes.end())
    {
        // As long as a real check: the answer tells nothing about which names exist.
        static const std::string strDummy = [] {
            char szHash[crypto_pwhash_STRBYTES] = {};
            const char kWord[] = "not a password";
            if (crypto_pwhash_str_alg(szHash, kWord, sizeof kWord - 1, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                      crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
                return std::string();
            return std::string(szHash);
        }();
        if (!strDummy.empty() &&
            crypto_pwhash_str_verify(strDummy.c_str(), strPassword.data(), strPassword.size()) == 0)
            return false; // the dummy's own word: still no user
        return false;
    }
    return crypto_pwhash_str_verify(it->second.c_str(), strPassword.data(), strPassword.size()) == 0;
}
