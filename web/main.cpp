// kvelmar-web: the fleet, each device's records and the month's billing sheet in a
// browser, from a history opened for reading; and the users who may sign in.

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <pthread.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "history/History.h"
#include "platform/FormatText.h"
#include "web/Users.h"
#include "web/WebServer.h"
#include "web/WebTexts.h"

namespace {

// Exit code 2 marks a command-line mistake, as distinct from Fail's 1.
int Usage(const std::string& strError)
{
    if (!strError.empty())
        std::fprintf(stderr, web_text::kError, strError.c_str());
    std::fputs(web_text::kUsage, stderr);
    return 2;
}

int Fail(const std::string& strError)
{
    std::fprintf(stderr, web_text::kError, strError.c_str());
    return 1;
}

// One line of standard input without its line end; with echo off on a terminal.
bool ReadSecretLine(bool bTerminal, const char* pszPrompt, std::string& strLine)
{
    // Keeps the terminal settings so they can be restored exactly after the read.
    termios saved{};
    if (bTerminal)
    {
        std::fputs(pszPrompt, stderr);
        std::fflush(stderr);
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH also throws away any typed-ahead input, so nothing typed before the prompt
        // becomes part of the password.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    const bool bOk = static_cast<bool>(std::getline(std::cin, strLine));
    if (bTerminal)
    {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // Enter was not echoed, so the newline is written here to move the prompt line on.
        std::fputs("\n", stderr);
    }
    // Drops a carriage return left by input with CRLF line ends.
    if (!strLine.empty() && strLine.back() == '\r')
        strLine.pop_back();
    return bOk;
}

int RunUserCommand(int argc, char** argv)
{
    std::string strVerb, strName, strUsers;
    // Starts after "user"; the first bare word is the verb, the second the name, and a third is an
    // error.
    for (int i = 2; i < argc; ++i)
    {
        const std::string strArg = argv[i];
        if (strArg == "--users")
        {
            if (i + 1 >= argc)
                return Usage(FormatText(web_text::kNoValue, "--users"));
            strUsers = argv[++i];
        }
        else if (strArg.rfind("--", 0) != 0 && strVerb.empty())
            strVerb = strArg;
        else if (strArg.rfind("--", 0) != 0 && strName.empty())
            strName = strArg;
        else
            return Usage(FormatText(web_text::kBadOption, strArg.c_str()));
    }
    if (strUsers.empty())
        return Usage(web_text::kNeedUsers);
    // list needs no name, so the name is not checked for it.
    const bool bList = strVerb == "list";
    if (!bList && strVerb != "add" && strVerb != "remove")
        return Usage(web_text::kUserCommand);
    if (!bList && !UsableUserName(strName))
        return Usage(FormatText(web_text::kBadUserName, strName.c_str()));
    // Runs before Load, because users and their hashes depend on the crypto library.
    if (!StartCrypto())
        return Fail(web_text::kCryptoInit);
    CUsers users;
    std::string strError;
    if (!users.Load(strUsers, strError))
        return Fail(strError);
    if (bList)
    {
        for (const auto& entry : users.Hashes())
            std::printf("%s\n", entry.first.c_str());
        return 0;
    }
    if (strVerb == "remove")
    {
        if (!users.Remove(strName))
            return Fail(FormatText(web_text::kNoSuchUser, strName.c_str()));
    }
    else
    {
        // Piped input gives one line, with no confirmation; a terminal asks twice.
        const bool bTerminal = isatty(STDIN_FILENO) != 0;
        std::string strPassword, strAgain;
        if (!ReadSecretLine(bTerminal, FormatText(web_text::kPasswordPrompt, strName.c_str()).c_str(), strPassword))
            return Fail(web_text::kPasswordNone);
        if (bTerminal && (!ReadSecretLine(true, web_text::kPasswordAgain, strAgain) || strAgain != strPassword))
            return Fail(web_text::kPasswordMismatch);
        // Length is checked only after the confirmation matches.
        if (strPassword.size() < 8)
            return Fail(web_text::kPasswordShort);
        // Adding a user that is there sets a new password.
        if (!users.Set(strName, strPassword, strError))
            return Fail(strError);
    }
    // Writes the whole file after the change; before this, nothing on disk has changed.
    if (!users.Save(strUsers, strError))
        return Fail(strError);
    std::printf(web_text::kUsersDone, strName.c_str(),
                strVerb == "remove" ? web_text::kUserRemoved : web_text::kUserAdded);
    return 0;
}

// The last colon splits the text, so "[::1]:8443" gives "[::1]", which loses its brackets to
// become "::1", and port 8443. An empty host or empty port is refused.
bool SplitListen(const std::string& strListen, WebOptions& options)
{
    const size_t nColon = strListen.rfind(':');
    if (nColon == std::string::npos || nColon == 0 || nColon + 1 == strListen.size())
        return false;
    std::string strHost = strListen.substr(0, nColon);
    if (strHost.size() > 2 && strHost.front() == '[' && strHost.back() == ']')
        strHost = strHost.substr(1, strHost.size() - 2);
    int nPort = 0;
    for (size_t i = nColon + 1; i < strListen.size(); ++i)
    {
        // Checking before each multiplication keeps nPort from overflowing: "1:700000" stops at
        // the sixth digit.
        if (strListen[i] < '0' || strListen[i] > '9' || nPort > 65535)
            return false;
        nPort = nPort * 10 + (strListen[i] - '0');
    }
    // Catches the last digit: "1:70000" ends at 70000 and is refused. Port 0 passes and means any
    // free port.
    if (nPort > 65535)
        return false;
    options.strHost = strHost;
    options.nPort = nPort;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // The user subcommand has its own parser and never starts the server.
    if (argc >= 2 && std::strcmp(argv[1], "user") == 0)
        return RunUserCommand(argc, argv);

    WebOptions options;
    std::string strListen;
    for (int i = 1; i < argc; ++i)
    {
        const std::string strArg = argv[i];
        if (strArg == "--insecure-listen")
            options.bInsecureListen = true;
        else if (strArg == "--no-users")
            options.bNoUsers = true;
        else if (strArg == "--help" || strArg == "-h")
        {
            std::fputs(web_text::kUsage, stdout);
            return 0;
        }
        else if (strArg == "--history" || strArg == "--users" || strArg == "--listen" || strArg == "--cert" ||
                 strArg == "--key" || strArg == "--chart-js")
        {
            if (i + 1 >= argc)
                return Usage(FormatText(web_text::kNoValue, strArg.c_str()));
            // The chained conditional selects which string receives the value; an option given
            // twice keeps its last value.
            const std::string strValue = argv[++i];
            (strArg == "--history"  ? options.strHistory
             : strArg == "--users"  ? options.strUsers
             : strArg == "--listen" ? strListen
             : strArg == "--cert"   ? options.strCert
             : strArg == "--key"    ? options.strKey
                                    : options.strChartJs) = strValue;
        }
        else
            return Usage(FormatText(web_text::kBadOption, strArg.c_str()));
    }
    if (options.strHistory.empty())
        return Usage(web_text::kNeedHistory);
    // A users file is needed unless sign-in is switched off.
    if (options.strUsers.empty() && !options.bNoUsers)
        return Usage(web_text::kNeedUsers);
    if (strListen.empty())
        return Usage(web_text::kNeedListen);
    if (!SplitListen(strListen, options))
        return Usage(FormatText(web_text::kBadListen, strListen.c_str()));
    // The certificate and the key must both be given or both be left out.
    if (options.strCert.empty() != options.strKey.empty())
        return Usage(web_text::kCertPair);
    if (!StartCrypto())
        return Fail(web_text::kCryptoInit);

    CUsers users;
    std::string strError;
    // With --no-users and no file, users stays empty, which ListenRefusal accepts only together
    // with a loopback host.
    if (!options.strUsers.empty() && !users.Load(options.strUsers, strError))
        return Fail(strError);
    if (const std::string strRefusal = ListenRefusal(options, users); !strRefusal.empty())
        return Fail(strRefusal);
    std::unique_ptr<IHistory> pHistory = OpenHistory(options.strHistory, strError, HistoryAccess::Read);
    if (!pHistory)
        return Fail(strError);

    // SIGINT and SIGTERM stop the server from a thread of their own.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Blocked before any thread starts, so the server's threads inherit the mask and only sigwait
    // ever receives these signals.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A write to a closed connection then fails with an error instead of ending the process.
    signal(SIGPIPE, SIG_IGN);

    const std::string strShown = ShownHistoryLocation(options.strHistory);
    // options is copied, not moved, because the host is still needed below to print the address.
    CWebServer server(std::move(pHistory), std::move(users), options);
    if (!server.Bind(strError))
        return Fail(strError);
    // Comes after Bind, so early connections wait in the backlog while the first fleet page is
    // prepared.
    server.WarmUp();
    std::printf(web_text::kListening, server.Tls() ? "https" : "http",
                (options.strHost + ":" + std::to_string(server.Port())).c_str(), strShown.c_str());
    std::fflush(stdout);
    // Waits for SIGINT or SIGTERM, then stops the server so that Run returns on the main thread.
    std::thread waiter([&server, signals] {
        int nSignal = 0;
        sigwait(&signals, &nSignal);
        server.Stop();
    });
    server.Run();
    // Stopped by a signal, the waiter is done; stopped otherwise, this wakes it (the
    // signal is blocked everywhere, so it only ends the wait).
    kill(getpid(), SIGTERM);
    waiter.join();
    return 0;
}
