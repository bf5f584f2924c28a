/*
 * Serves the fleet pages, the JSON API and the program's own static files over HTTP, or over HTTPS
 * when a certificate is given. The constructor builds the server, loads the chart script and calls
 * Routes; main then calls Bind, WarmUp, Run and, from another thread, Stop. A pre-routing handler
 * sends any request without a session to the sign-in page, or answers it with 401 on /api/.
 * Sign-in passes through the per-address limit in m_Limit and the two-slot semaphore before
 * opening a session in m_Sessions. Page handlers hand the shared CWebData, the query and the
 * wall-clock time to the page builders.
 */
#include "web/WebServer.h"

#include <arpa/inet.h>
#include <chrono>
#include <ctime>
#include <httplib.h>
#include <sys/socket.h>

#include "WebStatic.h"
#include "history/History.h"
#include "platform/FileUtil.h"
#include "platform/FormatText.h"
#include "platform/IniProfile.h"
#include "platform/SystemError.h"
#include "web/Html.h"
#include "web/Pages.h"
#include "web/WebData.h"
#include "web/WebTexts.h"

namespace {

// Size of the worker pool: each kept-alive connection holds one thread, so the 33rd browser or
// script waits until a thread frees.
constexpr size_t kThreads = 32;

// Allows scripts and styles only from this origin, with nothing inline, and refuses framing; for
// this reason CSS and JS are served through the /static routes below.
constexpr const char* kPolicy = "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
                                "connect-src 'self'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'";

PageParams ParamsOf(const httplib::Request& request)
{
    PageParams params;
    for (const auto& [strName, strValue] : request.params)
        params.emplace(strName, strValue); // the first of a repeated name counts
    return params;
}

// The page's body is moved into the answer: a fleet page is a few hundred KB, copied
// once already from the kept pages.
void Send(httplib::Response& response, PageResult&& page)
{
    response.status = page.nStatus;
    // Only pages that set a file name, such as downloads, make the browser save rather than show
    // the answer.
    if (!page.strFileName.empty())
        response.set_header("Content-Disposition", "attachment; filename=\"" + page.strFileName + "\"");
    response.body = std::move(page.strBody);
    response.set_header("Content-Type", page.strType);
}

// Wall-clock seconds, passed to the page builders as the time the pages are built for; sessions
// and the sign-in limit use SteadySeconds instead.
int64_t Now()
{
    return static_cast<int64_t>(std::time(nullptr));
}

} // namespace

// The epoch of steady_clock is unspecified, so only differences between two values mean anything;
// a change of the system clock does not move them.
int64_t SteadySeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool IsLoopback(const std::string& strHost)
{
    if (strHost == "localhost")
        return true;
    in_addr v4{};
    if (inet_pton(AF_INET, strHost.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, strHost.c_str(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

std::string ListenRefusal(const WebOptions& options, const CUsers& users)
{
    const bool bLoopback = IsLoopback(options.strHost);
    if (options.bNoUsers && !bLoopback)
        return web_text::kNoUsersNotLoopback;
    if (!options.bNoUsers && users.Empty())
        return FormatText(web_text::kNoUsersAnywhere, options.strUsers.c_str());
    if (!bLoopback && options.strCert.empty() && !options.bInsecureListen)
        return FormatText(web_text::kNotLoopback, options.strHost.c_str());
    return {};
}

CWebServer::CWebServer(std::unique_ptr<IHistory> pHistory, CUsers users, WebOptions options)
    : m_Options(std::move(options)), m_Users(std::move(users)), m_pData(std::make_unique<CWebData>(std::move(pHistory)))
{
    // With a certificate the server is an SSLServer built from the cert and key files; if they
    // cannot be loaded, Bind reports it through is_valid.
    if (m_Options.strCert.empty())
        m_pServer = std::make_unique<httplib::Server>();
    else
        m_pServer = std::make_unique<httplib::SSLServer>(m_Options.strCert.c_str(), m_Options.strKey.c_str());
    // The chart library from the system's copy; without it the pages go on without plots.
    if (ReadFileBytes(m_Options.strChartJs, m_strChartJs) != 0)
        m_strChartJs.clear();
    // The service columns, as the window's pages show them.
    CIniProfile profile("Kvelmar");
    // Reads the desktop program's setting; when the key is absent it defaults to 1, and the
    // service columns are then shown.
    m_bService = profile.GetInt("Settings/Params", "PrintNsTechMode", 1) != 0;
    // Comes last because the handlers capture this and read m_pServer, m_strChartJs and
    // m_bService.
    Routes();
}

CWebServer::~CWebServer() = default;

void CWebServer::WarmUp()
{
    // The rows and the error are thrown away: the call is made only so that CWebData fills what it
    // keeps.
    std::vector<FleetRow> rows;
    std::string strError;
    m_pData->Fleet(Now(), rows, strError);
}

bool CWebServer::Bind(std::string& strError)
{
    // False for example when the SSL context could not load the certificate or key, so the message
    // names the TLS options.
    if (!m_pServer->is_valid())
    {
        strError = FormatText(web_text::kCannotListen, m_Options.strHost.c_str(), "TLS (--cert, --key)");
        return false;
    }
    // The library listens with a queue of 5 connections not yet taken: browsers that
    // open several at once would see some refused and tried again a second later. The
    // socket is kept to listen again with the system's queue.
    m_pServer->set_socket_options([this](socket_t nSocket) {
        // Runs when the listening socket is created inside the bind calls, so it must be set
        // before them.
        httplib::default_socket_options(nSocket);
        m_nListenSocket = nSocket;
    });
    // Port 0 lets the system pick a free port, which bind_to_any_port returns; a fixed port that
    // fails maps to -1.
    if (m_Options.nPort == 0)
        m_nPort = m_pServer->bind_to_any_port(m_Options.strHost);
    else
        m_nPort = m_pServer->bind_to_port(m_Options.strHost, m_Options.nPort) ? m_Options.nPort : -1;
    if (m_nPort <= 0)
    {
        strError = FormatText(web_text::kCannotListen, m_Options.strHost.c_str(), SystemErrorText(errno).c_str());
        return false;
    }
    // Calling listen again on a socket that is already listening only changes its backlog, here to
    // SOMAXCONN.
    if (m_nListenSocket >= 0 && ::listen(m_nListenSocket, SOMAXCONN) != 0)
    {
        strError = FormatText(web_text::kCannotListen, m_Options.strHost.c_str(), SystemErrorText(errno).c_str());
        return false;
    }
    return true;
}

void CWebServer::Run()
{
    // Blocks, serving on the socket that Bind opened, until Stop is called; it needs a successful
    // Bind first.
    m_pServer->listen_after_bind();
}

void CWebServer::Stop()
{
    // Called from main's signal thread while Run blocks on the main thread.
    m_pServer->stop();
}

std::string CWebServer::SessionUser(const httplib::Request& request)
{
    // "-" is non-empty, so the pre-routing check lets every request through when sign-in is off.
    if (m_Options.bNoUsers)
        return "-";
    return m_Sessions.Check(CSessions::TokenOf(request.get_header_value("Cookie")), SteadySeconds());
}

void CWebServer::SignInForm(httplib::Response& response, int nStatus, const std::string& strMessage)
{
    std::string strBody;
    // The message is escaped; an empty one leaves out the error paragraph entirely.
    if (!strMessage.empty())
        strBody += "<p class=\"error\" id=\"signin-message\">" + HtmlEscape(strMessage) + "</p>\n";
    strBody += std::string("<form method=\"post\" action=\"/signin\" class=\"signin\"><label>") + web_text::kUserName +
               " <input name=\"user\" autocomplete=\"username\" required></label><label>" + web_text::kPassword +
               " <input type=\"password\" name=\"password\" autocomplete=\"current-password\" required></label>"
               "<button type=\"submit\" id=\"signin\">" +
               web_text::kSignIn + "</button></form>\n";
    response.status = nStatus;
    response.set_content(PageFrame(web_text::kSignInTitle, strBody, false), "text/html; charset=utf-8");
}

void CWebServer::Routes()
{
    httplib::Server& server = *m_pServer;
    // Sent with every response, error pages included.
    httplib::Headers headers = {{"Content-Security-Policy", kPolicy},
                                {"X-Content-Type-Options", "nosniff"},
                                {"Referrer-Policy", "no-referrer"},
                                {"X-Frame-Options", "DENY"},
                                {"Cache-Control", "no-store"}};
    if (Tls())
        headers.emplace("Strict-Transport-Security", "max-age=31536000");
    server.set_default_headers(headers);
    // A thread per kept-alive connection: enough for a few dozen browsers and scripts.
    server.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
    // Request bodies larger than 64 KB are refused; sign-in forms are far smaller than this.
    server.set_payload_max_length(64 * 1024);
    // A client that sends nothing for 10 s loses its connection and its pool thread.
    server.set_read_timeout(10, 0);

    // Every path but the sign-in page and its style sheet needs a session.
    server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        // The style sheet stays open so that the sign-in form is styled before any session exists.
        if (request.path == "/signin" || request.path == "/static/web.css")
            return httplib::Server::HandlerResponse::Unhandled;
        if (!SessionUser(request).empty())
            return httplib::Server::HandlerResponse::Unhandled;
        // Scripts get a 401 with a JSON body instead of a redirect to an HTML form they could not
        // use.
        if (request.path.rfind("/api/", 0) == 0)
        {
            response.status = 401;
            response.set_content("{\"error\":\"unauthorized\"}", "application/json");
        }
        else
            response.set_redirect("/signin", 303);
        return httplib::Server::HandlerResponse::Handled;
    });

    server.Get("/signin", [this](const httplib::Request& request, httplib::Response& response) {
        // A browser that already has a session skips the form.
        if (!SessionUser(request).empty())
            response.set_redirect("/fleet", 303);
        else
            SignInForm(response, 200, {});
    });
    server.Post("/signin", [this](const httplib::Request& request, httplib::Response& response) {
        const int64_t nNow = SteadySeconds();
        const std::string strAddress = request.remote_addr;
        // WaitFor returns the seconds left before this address may try again; for example 30 gives
        // Retry-After: 30 and a 429.
        if (const int nWait = m_Limit.WaitFor(strAddress, nNow); nWait > 0)
        {
            // Refused before the password is looked at: guessing goes no faster.
            response.set_header("Retry-After", std::to_string(nWait));
            SignInForm(response, 429, FormatText(web_text::kSignInSlowed, nWait));
            return;
        }
        const std::string strUser = request.get_param_value("user");
        // Blocks while two verifications run, so at most two use the memory of a hash at once;
        // release follows before any return.
        m_Verifying.acquire();
        // With --no-users the password is never checked and sign-in always fails, although
        // sessions are not needed then.
        const bool bRight = !m_Options.bNoUsers && m_Users.Verify(strUser, request.get_param_value("password"));
        m_Verifying.release();
        if (bRight)
        {
            // A success clears the address's failures; the session token goes out as a cookie, and
            // the 303 makes the browser GET /fleet.
            m_Limit.Succeeded(strAddress);
            response.set_header("Set-Cookie", CSessions::Cookie(m_Sessions.Open(strUser, nNow)));
            response.set_redirect("/fleet", 303);
            return;
        }
        // Each failure counts toward the next wait that WaitFor will impose.
        m_Limit.Failed(strAddress, nNow);
        SignInForm(response, 401, web_text::kSignInFailed);
    });
    server.Post("/signout", [this](const httplib::Request& request, httplib::Response& response) {
        // Closes whatever token the cookie carries and clears the cookie even when no session
        // matched.
        m_Sessions.Close(CSessions::TokenOf(request.get_header_value("Cookie")));
        response.set_header("Set-Cookie", CSessions::ClearingCookie());
        response.set_redirect("/signin", 303);
    });

    server.Get("/", [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/fleet", 303); });
    server.Get("/fleet", [this](const httplib::Request& request, httplib::Response& response) {
        // m_bService decides whether the service columns appear, as read from the profile.
        Send(response, FleetPage(*m_pData, ParamsOf(request), Now(), m_bService));
    });
    server.Get("/device", [this](const httplib::Request& request, httplib::Response& response) {
        Send(response, DevicePage(*m_pData, ParamsOf(request), Now(), m_bService));
    });
    server.Get("/download", [this](const httplib::Request& request, httplib::Response& response) {
        Send(response, DeviceDownload(*m_pData, ParamsOf(request), Now(), m_bService));
    });
    server.Get("/billing", [this](const httplib::Request& request, httplib::Response& response) {
        Send(response, BillingPage(*m_pData, ParamsOf(request), Now()));
    });
    server.Get("/billing.xlsx", [this](const httplib::Request& request, httplib::Response& response) {
        Send(response, BillingXlsx(*m_pData, ParamsOf(request), Now()));
    });
    server.Get("/runs", [this](const httplib::Request& request, httplib::Response& response) {
        Send(response, RunsPage(*m_pData, ParamsOf(request), Now()));
    });
    server.Get("/api/fleet", [this](const httplib::Request&, httplib::Response& response) {
        // Takes no parameters: the whole fleet at the current time.
        Send(response, ApiFleet(*m_pData, Now()));
    });
    server.Get("/api/device", [this](const httplib::Request& request, httplib::Response& response) {
        Send(response, ApiDevice(*m_pData, ParamsOf(request), Now()));
    });
    server.Get("/api/billing", [this](const httplib::Request& request, httplib::Response& response) {
        Send(response, ApiBilling(*m_pData, ParamsOf(request), Now()));
    });
    server.Get("/api/runs", [this](const httplib::Request& request, httplib::Response& response) {
        Send(response, ApiRuns(*m_pData, ParamsOf(request), Now()));
    });

    // Our own files only, each by its exact name: nothing is looked up on disk.
    auto staticFile = [](const char* pszBody, const char* pszType) {
        return [pszBody, pszType](const httplib::Request&, httplib::Response& response) {
            response.set_content(pszBody, pszType);
        };
    };
    server.Get("/static/web.css", staticFile(web_static::kWebCss, "text/css; charset=utf-8"));
    server.Get("/static/plot.js", staticFile(web_static::kPlotJs, "text/javascript; charset=utf-8"));
    server.Get("/static/chart.min.js", [this](const httplib::Request&, httplib::Response& response) {
        // An empty copy means the file could not be read; the 404 lets the pages go on without
        // plots.
        if (m_strChartJs.empty())
        {
            response.status = 404;
            return;
        }
        response.set_content(m_strChartJs, "text/javascript; charset=utf-8");
    });

    server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        // Only bodies still empty are filled, so the JSON 401 and the sign-in form's 401 and 429
        // keep their own text; every other error status gets the not-found message.
        if (response.body.empty())
        {
            const PageResult page = ErrorPage(response.status, web_text::kNotFound);
            response.set_content(page.strBody, page.strType.c_str());
        }
    });
    server.set_exception_handler([](const httplib::Request&, httplib::Response& response, const std::exception_ptr&) {
        // The exception itself is dropped: the client sees a bare 500 with an empty body.
        response.status = 500;
        response.set_content("", "text/plain");
    });
}
