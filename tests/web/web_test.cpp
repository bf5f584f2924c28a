// kvelmar-web: escaping, the users file, the sign-in limit, sessions, where it may
// listen, and the sign-in over a real loopback server.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include <httplib.h>

#include "history/History.h"
#include "platform/FileUtil.h"
#include "platform/StagedFiles.h"
#include "tests/support/TempDir.h"
#include "web/Html.h"
#include "web/Pages.h"
#include "web/SignIn.h"
#include "web/Users.h"
#include "web/WebData.h"
#include "web/WebServer.h"

namespace {

// The characters <, >, &, " and ' all become entities. An already escaped "&amp;" is escaped
// again, and non-ASCII text passes through unchanged.
TEST(WebEscape, EveryMarkupCharacterBecomesAnEntity)
{
    const struct
    {
        const char* pszIn;
        const char* pszOut;
    } cases[] = {
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"a & b", "a &amp; b"},
        {"\"q\" 'a'", "&quot;q&quot; &#39;a&#39;"},
        {"Узел №1", "Узел №1"},
        {"&amp;", "&amp;amp;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HtmlEscape(c.pszIn), c.pszOut) << c.pszIn;
    // Space and the reserved &, = and / are percent-encoded, and the Cyrillic letter becomes its
    // two UTF-8 bytes.
    EXPECT_EQ(UrlEncode("a b&c=d/Я"), "a%20b%26c%3Dd%2F%D0%AF");
}

// The fleet names the diagnostic situations of yesterday's and the last week's daily
// records as the reports' columns do, the service ones only when the reports show them;
// today's and older records are not counted.
TEST(WebFleet, DiagnosticSituationsOfTheLastDayAndWeekByName)
{
    CTempDir dir;
    const std::string strPath = dir.Path() + "/history.sqlite";
    std::string strError;
    {
        // This handle is writable and lives in its own scope, so it is released before the
        // read-only opens further down.
        auto pHistory = OpenHistory(strPath, strError);
        ASSERT_TRUE(pHistory) << strError;
        HistoryReading reading;
        reading.strSerial = "00000042";
        const struct
        {
            uint8_t nDay;
            uint16_t nFlags;
        } days[] = {{10, 0x0004}, {15, 0x0001}, {19, 0x0102}, {20, 0x0808}};
        for (const auto& d : days)
        {
            ArchiveRecord rec{};
            rec.Stamp = DeviceStamp{d.nDay, 3, 24, 10};
            rec.Flags = d.nFlags;
            reading.Daily.push_back(rec);
        }
        // The device clock reads noon on day 20, the same moment as nNow below.
        reading.Tech.Clock = DeviceDateTime{{20, 3, 24, 12}, 0, 0};
        HistoryMergeResult result;
        ASSERT_TRUE(pHistory->Merge(reading, result, strError)) << strError;
    }
    // tm_year counts years from 1900 and tm_mon counts months from 0, so these fields name the
    // same day and hour as the device clock. Setting tm_isdst to -1 leaves daylight saving to
    // mktime.
    tm noon{};
    noon.tm_year = 124;
    noon.tm_mon = 2;
    noon.tm_mday = 20;
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    const int64_t nNow = static_cast<int64_t>(mktime(&noon));
    // Runs once with the service view and once without. Only the service view adds the second name
    // to both cells.
    for (const bool bService : {true, false})
    {
        // Each pass opens its own read-only handle on the same file.
        CWebData data(OpenHistory(strPath, strError, HistoryAccess::Read));
        const std::string strPage = FleetPage(data, {}, nNow, bService).strBody;
        const std::string strCells =
            bService ? "<td>Бат, Доступ</td><td>t, Бат, Доступ</td>" : "<td>Бат</td><td>t, Бат</td>";
        EXPECT_NE(strPage.find(strCells), std::string::npos) << strPage;
        EXPECT_EQ(strPage.find("КЗ"), std::string::npos);
        EXPECT_EQ(strPage.find("Обрыв"), std::string::npos);
    }
}

TEST(WebUsers, HashesSurviveTheFileAndOnlyTheRightPasswordPasses)
{
    // The hashing in Set needs the crypto library started first.
    ASSERT_TRUE(StartCrypto());
    CTempDir dir;
    const std::string strPath = dir.Path() + "/users";
    CUsers users;
    std::string strError;
    // Loading a file that does not exist yet succeeds and leaves the list empty.
    ASSERT_TRUE(users.Load(strPath, strError)) << strError; // none yet: empty
    EXPECT_TRUE(users.Empty());
    ASSERT_TRUE(users.Set("alice", "correct horse", strError)) << strError;
    ASSERT_TRUE(users.Set("bob", "battery staple", strError)) << strError;
    ASSERT_TRUE(users.Save(strPath, strError)) << strError;

    struct stat st
    {
    };
    ASSERT_EQ(stat(strPath.c_str(), &st), 0);
    // The users file must be readable and writable by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string strText;
    ASSERT_EQ(ReadFileBytes(strPath, strText), 0);
    EXPECT_EQ(strText.find("correct horse"), std::string::npos);
    // Each line holds the name, a colon, then an Argon2id hash. The password text itself never
    // appears in the file.
    EXPECT_NE(strText.find("alice:$argon2id$"), std::string::npos);

    CUsers loaded;
    ASSERT_TRUE(loaded.Load(strPath, strError)) << strError;
    EXPECT_TRUE(loaded.Verify("alice", "correct horse"));
    EXPECT_FALSE(loaded.Verify("alice", "battery staple"));
    EXPECT_FALSE(loaded.Verify("alice", ""));
    EXPECT_FALSE(loaded.Verify("carol", "correct horse"));
    EXPECT_TRUE(loaded.Remove("bob"));
    EXPECT_FALSE(loaded.Has("bob"));

    // A file that is not ours is refused whole, not read in part.
    ASSERT_EQ(CStagedFiles::WriteReplacing(strPath, "alice:$argon2id$x\nmallory:plain-password\n"), 0);
    // The file has one well-formed line and one plain-password line. Load refuses the whole file,
    // and its error text must contain a 2.
    EXPECT_FALSE(loaded.Load(strPath, strError));
    EXPECT_NE(strError.find("2"), std::string::npos) << strError;
    // The empty name is refused, and so are names containing a colon (the separator in the file),
    // a space, a slash or angle brackets. Cyrillic letters, dots, hyphens and digits are accepted.
    for (const char* pszName : {"", "a:b", "a b", "a/b", "<x>"})
        EXPECT_FALSE(UsableUserName(pszName)) << pszName;
    EXPECT_TRUE(UsableUserName("иван.петров-2"));
}

TEST(WebSignIn, FailuresPastFiveWaitAndARightPasswordWaitsToo)
{
    CSignInLimit limit;
    const int64_t t0 = 1000;
    // The first kFreeFailures failures from one address cost no wait. Only after the last of them
    // does a wait begin.
    for (int i = 0; i < kFreeFailures; ++i)
    {
        EXPECT_EQ(limit.WaitFor("10.0.0.1", t0), 0) << i;
        limit.Failed("10.0.0.1", t0);
    }
    EXPECT_GT(limit.WaitFor("10.0.0.1", t0), 0);
    EXPECT_EQ(limit.WaitFor("10.0.0.2", t0), 0); // another address is not slowed
    const int nWait = limit.WaitFor("10.0.0.1", t0);
    // Once the full wait it returned has passed, the address may try again.
    EXPECT_EQ(limit.WaitFor("10.0.0.1", t0 + nWait), 0);
    // Each further failure waits longer.
    limit.Failed("10.0.0.1", t0 + nWait);
    EXPECT_GT(limit.WaitFor("10.0.0.1", t0 + nWait), nWait);
    // Forgotten an hour after the last failure, and on a sign-in.
    EXPECT_EQ(limit.WaitFor("10.0.0.1", t0 + nWait + 3600), 0);
    for (int i = 0; i < 7; ++i)
        limit.Failed("10.0.0.3", t0);
    // Even after seven failures in a row the wait stays at or below 300 seconds.
    EXPECT_LE(limit.WaitFor("10.0.0.3", t0), 300);
    // A successful sign-in clears the address's record at once.
    limit.Succeeded("10.0.0.3");
    EXPECT_EQ(limit.WaitFor("10.0.0.3", t0), 0);
}

TEST(WebSessions, TokensAreRandomAndSessionsRunOut)
{
    CSessions sessions;
    const std::string strA = sessions.Open("alice", 0);
    const std::string strB = sessions.Open("alice", 0);
    // Tokens are 64 characters long, and two sessions for the same user get different tokens.
    EXPECT_EQ(strA.size(), 64u);
    EXPECT_NE(strA, strB);
    EXPECT_EQ(sessions.Check(strA, kSessionIdle - 1), "alice");
    // Used within the idle time it lives on, but never past the longest life.
    int64_t t = kSessionIdle - 1;
    while (t + kSessionIdle - 1 < kSessionMax)
    {
        t += kSessionIdle - 1;
        EXPECT_EQ(sessions.Check(strA, t), "alice") << t;
    }
    EXPECT_EQ(sessions.Check(strA, kSessionMax), "");
    // strB was never checked after it opened, so at exactly kSessionIdle it has run out.
    EXPECT_EQ(sessions.Check(strB, kSessionIdle), ""); // idle too long
    const std::string strC = sessions.Open("bob", 0);
    sessions.Close(strC);
    EXPECT_EQ(sessions.Check(strC, 1), "");
    EXPECT_EQ(sessions.Check("", 1), "");

    // The cookie is found among others. A value that is not a token gives nothing, and so does a
    // cookie whose name only ends in the session name.
    EXPECT_EQ(CSessions::TokenOf("a=1; kvelmar_session=" + strA + "; b=2"), strA);
    EXPECT_EQ(CSessions::TokenOf("kvelmar_session=../../etc"), "");
    EXPECT_EQ(CSessions::TokenOf("other_kvelmar_session=" + strA), "");
    const std::string strCookie = CSessions::Cookie(strA);
    for (const char* pszPart : {"HttpOnly", "Secure", "SameSite=Strict", "Max-Age="})
        EXPECT_NE(strCookie.find(pszPart), std::string::npos) << pszPart;
}

TEST(WebListen, BeyondLoopbackNeedsTlsOrASayAndUsers)
{
    CUsers some;
    std::string strError;
    ASSERT_TRUE(StartCrypto());
    ASSERT_TRUE(some.Set("alice", "correct horse", strError));
    const CUsers none;
    const struct
    {
        const char* pszHost;
        bool bTls, bInsecure, bNoUsers, bUsers, bAllowed;
    } cases[] = {
        {"127.0.0.1", false, false, false, true, true},  {"::1", false, false, false, true, true},
        {"0.0.0.0", false, false, false, true, false},   {"192.168.1.5", true, false, false, true, true},
        {"192.168.1.5", false, true, false, true, true}, {"127.0.0.1", false, false, false, false, false},
        {"127.0.0.1", false, false, true, false, true},  {"0.0.0.0", true, false, true, false, false},
        {"128.0.0.1", false, false, false, true, false},
    };
    for (const auto& c : cases)
    {
        WebOptions options;
        options.strHost = c.pszHost;
        options.strCert = c.bTls ? "cert.pem" : "";
        options.bInsecureListen = c.bInsecure;
        options.bNoUsers = c.bNoUsers;
        EXPECT_EQ(ListenRefusal(options, c.bUsers ? some : none).empty(), c.bAllowed)
            << c.pszHost << " tls " << c.bTls << " insecure " << c.bInsecure << " no-users " << c.bNoUsers;
    }
}

// Starts a real server on loopback with an empty history and one user, runs it on a thread, and
// points an httplib client at it.
class CWebServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartCrypto());
        std::string strError;
        const std::string strHistory = m_Dir.Path() + "/history.sqlite";
        // The first, writable open creates the empty history file. The server only gets a
        // read-only handle on it.
        ASSERT_TRUE(OpenHistory(strHistory, strError)) << strError; // made once, empty
        auto pHistory = OpenHistory(strHistory, strError, HistoryAccess::Read);
        ASSERT_TRUE(pHistory) << strError;
        CUsers users;
        ASSERT_TRUE(users.Set("alice", "correct horse", strError));
        WebOptions options;
        // Port 0 lets the system pick a free port, which Port() reports after Bind.
        options.nPort = 0;
        m_pServer = std::make_unique<CWebServer>(std::move(pHistory), std::move(users), options);
        ASSERT_TRUE(m_pServer->Bind(strError)) << strError;
        // Run blocks until Stop is called, hence the thread. TearDown must call Stop before join,
        // or join would wait forever.
        m_Thread = std::thread([this] { m_pServer->Run(); });
        m_pClient = std::make_unique<httplib::Client>("127.0.0.1", m_pServer->Port());
        m_pClient->set_connection_timeout(30);
        m_pClient->set_read_timeout(60);
    }
    void TearDown() override
    {
        if (m_pServer)
            m_pServer->Stop();
        if (m_Thread.joinable())
            m_Thread.join();
    }

    httplib::Result SignIn(const std::string& strPassword)
    {
        return m_pClient->Post("/signin", httplib::Params{{"user", "alice"}, {"password", strPassword}});
    }

    CTempDir m_Dir;
    std::unique_ptr<CWebServer> m_pServer;
    std::thread m_Thread;
    std::unique_ptr<httplib::Client> m_pClient;
};

TEST_F(CWebServerTest, EveryPageWantsASessionAndTheCookieIsStrict)
{
    // Without a session, every page redirects to sign-in: static files, an unknown path and a path
    // that climbs out of the static folder alike. The API answers 401 instead.
    for (const char* pszPath : {"/", "/fleet", "/device?serial=1", "/billing", "/runs", "/download?serial=1",
                                "/billing.xlsx", "/static/plot.js", "/nowhere", "/static/../../etc/passwd"})
    {
        const auto reply = m_pClient->Get(pszPath);
        ASSERT_TRUE(reply) << pszPath;
        EXPECT_EQ(reply->status, 303) << pszPath;
        EXPECT_EQ(reply->get_header_value("Location"), "/signin") << pszPath;
    }
    const auto api = m_pClient->Get("/api/fleet");
    ASSERT_TRUE(api);
    EXPECT_EQ(api->status, 401);

    const auto wrong = SignIn("wrong horse");
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 401);
    EXPECT_FALSE(wrong->has_header("Set-Cookie"));

    const auto right = SignIn("correct horse");
    ASSERT_TRUE(right);
    EXPECT_EQ(right->status, 303);
    const std::string strCookie = right->get_header_value("Set-Cookie");
    for (const char* pszPart : {"HttpOnly", "Secure", "SameSite=Strict"})
        EXPECT_NE(strCookie.find(pszPart), std::string::npos) << strCookie;
    // The name=value pair before the first semicolon is what a browser would send back.
    const std::string strPair = strCookie.substr(0, strCookie.find(';'));

    const httplib::Headers session = {{"Cookie", strPair}};
    const auto fleet = m_pClient->Get("/fleet", session);
    ASSERT_TRUE(fleet);
    EXPECT_EQ(fleet->status, 200);
    const std::string strPolicy = fleet->get_header_value("Content-Security-Policy");
    // Scripts may come only from the site itself and never inline, and the page holds no inline
    // script tag.
    EXPECT_NE(strPolicy.find("script-src 'self'"), std::string::npos) << strPolicy;
    EXPECT_EQ(strPolicy.find("unsafe-inline"), std::string::npos) << strPolicy;
    EXPECT_EQ(fleet->body.find("<script>"), std::string::npos);
    // Even with a session, the climbing path gets 404 and shows nothing of the file.
    const auto stray = m_pClient->Get("/static/../../etc/passwd", session);
    ASSERT_TRUE(stray);
    EXPECT_EQ(stray->status, 404);
    EXPECT_EQ(stray->body.find("root:"), std::string::npos);

    // Signed out, the same cookie opens nothing.
    ASSERT_TRUE(m_pClient->Post("/signout", session, "", "text/plain"));
    // After sign-out the old cookie leads back to the sign-in redirect.
    const auto after = m_pClient->Get("/fleet", session);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 303);
}

TEST_F(CWebServerTest, TheSixthWrongPasswordIsSlowedAndSoIsTheRightOne)
{
    for (int i = 0; i < kFreeFailures; ++i)
    {
        const auto reply = SignIn("wrong horse");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 401) << i;
    }
    // After kFreeFailures failures, the next one gets 429 with Retry-After. The right password
    // during the wait is also refused with 429 and gets no cookie.
    const auto sixth = SignIn("wrong horse");
    ASSERT_TRUE(sixth);
    EXPECT_EQ(sixth->status, 429);
    EXPECT_TRUE(sixth->has_header("Retry-After"));
    const auto right = SignIn("correct horse");
    ASSERT_TRUE(right);
    EXPECT_EQ(right->status, 429);
    EXPECT_FALSE(right->has_header("Set-Cookie"));
}

} // namespace
