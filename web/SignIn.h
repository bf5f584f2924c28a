#pragma once
// Sessions and the limit on failed sign-ins. Times are seconds on a steady clock the
// caller passes in, so that both can be driven by hand.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

// A session lives kSessionIdle seconds after its last use and never past kSessionMax
// after sign-in.
constexpr int64_t kSessionIdle = 30 * 60;
constexpr int64_t kSessionMax = 12 * 60 * 60;
constexpr const char* kSessionCookie = "kvelmar_session";

// A fresh token: 32 random bytes as 64 hex digits.
std::string NewSessionToken();

class CSessions
{
public:
    // A new session of strUser; its token.
    std::string Open(const std::string& strUser, int64_t nNow);
    // The user of a live session (its idle time starts again); empty when the token is
    // unknown or the session has run out.
    std::string Check(const std::string& strToken, int64_t nNow);
    void Close(const std::string& strToken);
    size_t Count();

    // The Set-Cookie value that carries a token, and the one that removes it.
    static std::string Cookie(const std::string& strToken);
    static std::string ClearingCookie();
    // The session token in a Cookie header; empty when there is none.
    static std::string TokenOf(const std::string& strCookieHeader);

private:
    struct Session
    {
        std::string strUser;
        int64_t nOpened = 0;
        int64_t nUsed = 0;
    };
    void DropExpired(int64_t nNow);

    std::mutex m_Mutex;
    std::map<std::string, Session> m_Sessions;
    int64_t m_nLastSweep = 0;
};

// Failed sign-ins per address: the first kFreeFailures are free; after them every
// attempt waits (5, 10, 20 ... up to 300 seconds after the last failure) and is refused,
// right password or not, until then. Failures are forgotten an hour after the last one
// and on a successful sign-in.
constexpr int kFreeFailures = 5;

class CSignInLimit
{
public:
    // 0 when the address may try now, else the seconds it must still wait.
    int WaitFor(const std::string& strAddress, int64_t nNow);
    void Failed(const std::string& strAddress, int64_t nNow);
    void Succeeded(const std::string& strAddress);

private:
    struct Record
    {
        int nFailures = 0;
        int64_t nLast = 0;
    };
    static int64_t Delay(int nFailures);

    std::mutex m_Mutex;
    std::map<std::string, Record> m_Records;
};
