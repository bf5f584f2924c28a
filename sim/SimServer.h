#pragma once
// The simulator's one thread: a poll loop over the channels (pty, TCP, UDP), the
// control inputs and the clock. Everything the corrector does happens on this thread.
//
//   SimServer.cpp         opening the channels, the poll loop, the clock
//   SimServerLines.cpp    frames in and replies out on each line, TCP clients, the log
//   SimServerControl.cpp  commands from the control socket and standard input

#include <memory>
#include <string>
#include <vector>

#include <netinet/in.h>
#include <netinet/tcp.h>

#include "sim/FaultPlan.h"
#include "sim/RtuResponder.h"
#include "sim/SimControl.h"
#include "sim/SimOptions.h"
#include "sim/StreamLink.h"

class CCorrectorModel;
class CFaultPlan;
class CRtuResponder;
class CSimLog;

class CSimServer
{
public:
    CSimServer(const SimOptions& options, CCorrectorModel& model, CFaultPlan& faults, CRtuResponder& responder,
               CSimLog& log);
    ~CSimServer();
    CSimServer(const CSimServer&) = delete;
    CSimServer& operator=(const CSimServer&) = delete;

    // Opens the channels; the lines to announce them (PTY/TCP/UDP/CONTROL) go to lines.
    bool Start(std::vector<std::string>& lines, std::string& strError);
    // Runs until a quit command or a termination signal.
    void Run();

private:
    struct ControlClient
    {
        int nFd;
        std::string strInput;
    };
    // A corrector of --tcp-range, on a port of its own.
    struct RangeCorrector
    {
        std::unique_ptr<CCorrectorModel> pModel;
        std::unique_ptr<CFaultPlan> pFaults;
        std::unique_ptr<CRtuResponder> pResponder;
        std::unique_ptr<CSimControl> pControl;
        int nFd = -1;
    };
    struct Datagram
    {
        int64_t nDueUs;
        sockaddr_in peer;
        std::vector<uint8_t> bytes;
    };

    bool OpenPty(std::string& strPath, std::string& strError);
    int OpenSocket(int nType, const std::string& strBind, int nPort, int& nBoundPort, std::string& strError);

    void ReadStream(CStreamLink& link, int64_t nNowUs, bool& bGone);
    void HandleStreamFrame(CStreamLink& link, const RtuFrame& frame, int64_t nNowUs);
    void ScheduleReply(CStreamLink& link, const RtuFrame& frame, const struct SimReply& reply, int64_t nNowUs);
    void DropLine(CStreamLink& link, int64_t nNowUs, bool& bClose);
    void ReadUdp(int64_t nNowUs);
    void FlushUdp(int64_t nNowUs);
    void AcceptTcp(int nListenFd, int nCorrector);
    bool OpenRange(std::string& strError);
    std::string Execute(const std::string& strLine, bool bTrusted);
    CRtuResponder& ResponderOf(const CStreamLink& link);
    void AcceptControl();
    void ReadControl(ControlClient& client, bool& bGone);
    void ReadStdin();
    void LogRequest(const std::string& strChannel, const uint8_t* pIn, size_t nIn, const struct SimReply& reply);
    int64_t SilenceGapUs(const CStreamLink& link) const;
    int64_t CharUs() const;

    const SimOptions& m_Options;
    CCorrectorModel& m_Model;
    CFaultPlan& m_Faults;
    CRtuResponder& m_Responder;
    CSimLog& m_Log;
    SimRuntime m_Runtime;
    CSimControl m_Control;

    std::vector<std::unique_ptr<CStreamLink>> m_Links; // the pty (if any), then TCP clients
    int m_nPtySlaveFd = -1;                            // held open so the master never sees a hang-up
    int m_nTcpFd = -1;
    int m_nUdpFd = -1;
    int m_nControlFd = -1;
    std::vector<ControlClient> m_Controls;
    std::vector<Datagram> m_UdpOut;
    bool m_bStdinOpen = true;
    std::string m_strStdin;
    int m_nTcpSerial = 0;
    std::vector<RangeCorrector> m_Range;
};
