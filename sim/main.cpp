// corrector-sim: a corrector (and a Hayes modem) for tests, benchmarks and the demo.
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "sim/CorrectorModel.h"
#include "sim/FaultPlan.h"
#include "sim/ImageFile.h"
#include "sim/RtuResponder.h"
#include "sim/SimLog.h"
#include "sim/SimOptions.h"
#include "sim/SimServer.h"

int main(int argc, char** argv)
{
    // Started with a standard descriptor closed, the pty or a socket would take its
    // number and be read as commands or written with answers: fill the gaps first.
    for (int nFd = 0; nFd <= 2; ++nFd)
    {
        if (::fcntl(nFd, F_GETFD) < 0)
        {
            const int nNull = ::open("/dev/null", nFd == 0 ? O_RDONLY : O_WRONLY);
            if (nNull >= 0 && nNull != nFd)
            {
                ::dup2(nNull, nFd);
                ::close(nNull);
            }
        }
    }
    SimOptions options;
    bool bHelp = false;
    std::string strError;
    if (!ParseSimOptions(argc, argv, options, bHelp, strError))
    {
        std::fprintf(stderr, "corrector-sim: %s (see --help)\n", strError.c_str());
        return 2;
    }
    if (bHelp)
    {
        std::fputs(SimHelpText().c_str(), stdout);
        return 0;
    }
    if (options.nTcpFirst > 0)
    {
        // A listening socket and a client per corrector: take every descriptor allowed.
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0)
        {
            limit.rlim_cur = limit.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
    }
    if (!options.bClockGiven)
        options.corrector.nClock = LocalNow();

    CSimLog log;
    if (options.bLog && !log.Open(options.strLogFile, strError))
    {
        std::fprintf(stderr, "corrector-sim: %s\n", strError.c_str());
        return 1;
    }
    CFaultPlan faults;
    for (const std::string& strSpec : options.faults)
        faults.Add(strSpec, strError);
    faults.SetLatencyMs(options.nLatencyMs);
    faults.SetRunRefusal(options.runRefusal);

    CCorrectorModel model(options.corrector);
    if (!options.strDumpImage.empty() && !WriteImageFile(options.strDumpImage, model.Image(), strError))
    {
        std::fprintf(stderr, "corrector-sim: %s\n", strError.c_str());
        return 1;
    }
    CRtuResponder responder(model, faults, options.corrector.nSeed);
    CSimServer server(options, model, faults, responder, log);
    std::vector<std::string> lines;
    if (!server.Start(lines, strError))
    {
        std::fprintf(stderr, "corrector-sim: %s\n", strError.c_str());
        return 1;
    }
    for (const std::string& strLine : lines)
        std::printf("%s\n", strLine.c_str());
    std::printf("READY\n");
    std::fflush(stdout);
    server.Run();
    return 0;
}
