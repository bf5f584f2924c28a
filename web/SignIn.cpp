/*
 * Keeps signed-in sessions keyed by random hex tokens, and slows repeated failed sign-ins from one
 * address. CSessions opens a session, checks a token (refreshing its last use), and closes it.
 * Each of these holds the mutex, and Open and Check first sweep out expired sessions at most once
 * a minute. The cookie helpers write the token into Set-Cookie and read it back from a Cookie
 * header. CSignInLimit counts failures per address and turns them into a growing wait, forgotten
 * after an hour without failures or on success.
 */
#include "web/SignIn.h"

#include <algorithm>
#include <sodium.h>

std::string NewSessionToken()
{
    // 32 random bytes from libsodium become 64 lowercase hex characters, which is exactly what
    // TokenOf accepts back.
    unsigned char abToken[32];
    randombytes_buf(abToken, sizeof abToken);
    char szHex[sizeof abToken * 2 + 1];
    sodium_bin2hex(szHex, sizeof szHex, abToken, sizeof abToken);
    return szHex;
}

std::string CSessions::Open(const std::string& strUser, int64_t nNow)
{
    // The token is made before the lock is taken, keeping the random generation out of the locked
    // section.
    std::string strToken = NewSessionToken();
    std::lock_guard lock(m_Mutex);
    DropExpired(nNow);
    m_Sessions[strToken] = Session{strUser, nNow, nNow};
    return strToken;
}

std::string CSessions::Check(const std::string& strToken, int64_t nNow)
{
    if (strToken.empty())
        return {};
    std::lock_guard lock(m_Mutex);
    DropExpired(nNow);
    const auto it = m_Sessions.find(strToken);
    if (it == m_Sessions.end())
        return {};
    // Expiry is checked again on the found session because the sweep runs at most once a minute.
    // Idle time counts from last use and the maximum from opening, so use never extends the
    // maximum.
    if (nNow - it->second.nUsed >= kSessionIdle || nNow - it->second.nOpened >= kSessionMax)
    {
        m_Sessions.erase(it);
        return {};
    }
    it->second.nUsed = nNow;
    return it->second.strUser;
}

void CSessions::Close(const std::string& strToken)
{
    std::lock_guard lock(m_Mutex);
    m_Sessions.erase(strToken);
}

size_t CSessions::Count()
{
    std::lock_guard lock(m_Mutex);
    return m_Sessions.size();
}

void CSessions::DropExpired(int64_t nNow)
{
    // A sweep runs at most once every 60 seconds; between sweeps, Check handles expiry for the
    // session it looks up.
    if (nNow - m_nLastSweep < 60)
        return;
    m_nLastSweep = nNow;
    for (auto it = m_Sessions.begin(); it != m_Sessions.end();)
    {
        if (nNow - it->second.nUsed >= kSessionIdle || nNow - it->second.nOpened >= kSessionMax)
            it = m_Sessions.erase(it);
        else
            ++it;
    }
}

std::string CSessions::Cookie(const std::string& strToken)
{
    // Max-Age equals the server's maximum session age, so the browser drops the cookie at about
    // that time; the idle limit is enforced only on the server.
    return std::string(kSessionCookie) + "=" + strToken + "; Path=/; Max-Age=" + std::to_string(kSessionMax) +
           "; HttpOnly; Secure; SameSite=Strict";
}

std::string CSessions::ClearingCookie()
{
    return std::string(kSessionCookie) + "=; Path=/; Max-Age=0; HttpOnly; Secure; SameSite=Strict";
}

std::string CSessions::TokenOf(const std::string& strCookieHeader)
{
    const std::string strName = std::string(kSessionCookie) + "=";
    size_t nAt = 0;
    while (nAt < strCookieHeader.size())
    {
        // Walks the semicolon-separated pairs, skipping spaces and semicolons. The first pair
        // starting with the exact name and = decides the result, and a later pair with the same
        // name is never looked at.
        while (nAt < strCookieHeader.size() && (strCookieHeader[nAt] == ' ' || strCookieHeader[nAt] == ';'))
            ++nAt;
        size_t nEnd = strCookieHeader.find(';', nAt);
        if (nEnd == std::string::npos)
            nEnd = strCookieHeader.size();
        if (strCookieHeader.compare(nAt, strName.size(), strName) == 0)
        {
            std::string strToken = strCookieHeader.substr(nAt + strName.size(), nEnd - nAt - strName.size());
            // Only a token we could have made.
            const bool bHex = strToken.size() == 64 && std::all_of(strToken.begin(), strToken.end(), [](char c) {
                                  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                              });
            return bHex ? strToken : std::string();
        }
        nAt = nEnd;
    }
    return {};
}

int64_t CSignInLimit::Delay(int nFailures)
{
    if (nFailures < kFreeFailures)
        return 0;
    // The wait doubles per failure past the free ones and is capped at 300 seconds: at the first
    // counted failure 5, then 10, 20 and so on, and from the sixth on 320 is cut to 300.
    const int nShift = std::min(nFailures - kFreeFailures, 6);
    return std::min<int64_t>(int64_t{5} << nShift, 300);
}

int CSignInLimit::WaitFor(const std::string& strAddress, int64_t nNow)
{
    std::lock_guard lock(m_Mutex);
    const auto it = m_Records.find(strAddress);
    if (it == m_Records.end())
        return 0;
    // An address whose last failure is an hour or more old is forgotten, and its count starts
    // again.
    if (nNow - it->second.nLast >= 3600)
    {
        m_Records.erase(it);
        return 0;
    }
    const int64_t nLeft = it->second.nLast + Delay(it->second.nFailures) - nNow;
    return nLeft > 0 ? static_cast<int>(nLeft) : 0;
}

void CSignInLimit::Failed(const std::string& strAddress, int64_t nNow)
{
    std::lock_guard lock(m_Mutex);
    // A flood from many addresses must not grow the table without end.
    if (m_Records.size() > 100000)
        for (auto it = m_Records.begin(); it != m_Records.end();)
            it = nNow - it->second.nLast >= 3600 ? m_Records.erase(it) : std::next(it);
    Record& record = m_Records[strAddress];
    ++record.nFailures;
    record.nLast = nNow;
}

void CSignInLimit::Succeeded(const std::string& strAddress)
{
    std::lock_guard lock(m_Mutex);
    // A success clears the address's failure count completely.
    m_Records.erase(strAddress);
}
