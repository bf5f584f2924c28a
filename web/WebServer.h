#pragma once
// The HTTP(S) server: sign-in, sessions, the pages, the API and our own static files,
// every answer with a strict Content-Security-Policy.

#include <atomic>
#include <memory>
#include <semaphore>
#include <string>

#include "web/SignIn.h"
#include "web/Users.h"

class CWebData;
class IHistory;
namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

struct WebOptions
{
    std::string strHistory;
    std::string strUsers;
    std::string strHost = "127.0.0.1";
    int nPort = 8443;
    std::string strCert;
    std::string strKey;
    bool bInsecureListen = false; // plain HTTP beyond loopback: a TLS proxy is in front
    bool bNoUsers = false;        // no sign-in at all (loopback only)
    std::string strChartJs = "/usr/share/javascript/chart.js/chart.min.js";
};

// True for 127.0.0.0/8, ::1 and "localhost".
bool IsLoopback(const std::string& strHost);
// Empty when the server may listen as asked with these users, else why not.
std::string ListenRefusal(const WebOptions& options, const CUsers& users);

class CWebServer
{
public:
    CWebServer(std::unique_ptr<IHistory> pHistory, CUsers users, WebOptions options);
    ~CWebServer();
    CWebServer(const CWebServer&) = delete;
    CWebServer& operator=(const CWebServer&) = delete;

    // Binds the address (port 0: any free one); false with the reason.
    bool Bind(std::string& strError);
    int Port() const { return m_nPort; }
    bool Tls() const { return !m_Options.strCert.empty(); }
    // Gathers the fleet once before the first visitor asks: the history's pages are then
    // read and the first fleet page is made from what is kept. A failure is left for the
    // page to show.
    void WarmUp();
    // Serves until Stop.
    void Run();
    void Stop();

private:
    void Routes();
    // The user of the request's session, or empty; "-" when no sign-in is needed.
    std::string SessionUser(const httplib::Request& request);
    void SignInForm(httplib::Response& response, int nStatus, const std::string& strMessage);

    WebOptions m_Options;
    CUsers m_Users;
    std::unique_ptr<CWebData> m_pData;
    std::unique_ptr<httplib::Server> m_pServer;
    CSessions m_Sessions;
    CSignInLimit m_Limit;
    std::string m_strChartJs;
    // Each check of a password takes 64 MB for a moment: two at a time at most.
    std::counting_semaphore<2> m_Verifying{2};
    bool m_bService = true;
    int m_nListenSocket = -1;
    int m_nPort = 0;
};

// Seconds on the steady clock, for sessions and the sign-in limit.
int64_t SteadySeconds();
