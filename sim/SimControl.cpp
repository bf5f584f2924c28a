#include "sim/SimControl.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "sim/CorrectorModel.h"
#include "sim/FaultPlan.h"
#include "sim/ImageFile.h"
#include "sim/SimTime.h"

namespace {

bool ToDouble(const std::string& str, double dMin, double dMax, double& d)
{
    if (str.empty())
        return false;
    char* pEnd = nullptr;
    d = std::strtod(str.c_str(), &pEnd);
    return *pEnd == 0 && std::isfinite(d) && d >= dMin && d <= dMax;
}

} // namespace

CSimControl::CSimControl(CCorrectorModel& model, CFaultPlan& faults, SimRuntime& runtime)
    : m_Model(model), m_Faults(faults), m_Runtime(runtime)
{
}

std::string CSimControl::Execute(const std::string& strLine, bool bTrusted)
{
    std::istringstream in(strLine);
    std::string strCmd, strArg;
    in >> strCmd;
    std::getline(in >> std::ws, strArg);
    while (!strArg.empty() && (strArg.back() == ' ' || strArg.back() == '\r' || strArg.back() == '\t'))
        strArg.pop_back();

    if (strCmd == "ping")
        return "OK pong";
    if (strCmd == "status")
    {
        char buf[128];
        std::snprintf(buf, sizeof(buf), " scale=%g latency=%d refuse-multi-record=%s", m_Runtime.dTimeScale,
                      m_Faults.LatencyMs(), CFaultPlan::RunRefusalName(m_Faults.GetRunRefusal()));
        return "OK " + m_Model.StatusLine() + buf + " faults=" + m_Faults.Describe();
    }
    if (strCmd == "faults")
        return "OK " + m_Faults.Describe();
    if (strCmd == "fault")
    {
        if (strArg == "clear")
        {
            m_Faults.Clear();
            return "OK";
        }
        std::string strError;
        return m_Faults.Add(strArg, strError) ? "OK" : "ERR " + strError;
    }
    if (strCmd == "access")
    {
        if (strArg != "on" && strArg != "off")
            return "ERR access on|off";
        m_Model.SetAccess(strArg == "on");
        return "OK";
    }
    if (strCmd == "state")
    {
        char* pEnd = nullptr;
        const long n = std::strtol(strArg.c_str(), &pEnd, 0);
        if (strArg.empty() || *pEnd != 0 || n < 0 || n > 255)
            return "ERR state 0..255";
        m_Model.SetState(static_cast<uint8_t>(n));
        return "OK";
    }
    if (strCmd == "time-scale")
    {
        double d = 0;
        if (!ToDouble(strArg, 0, 1e7, d))
            return "ERR time-scale 0..10000000";
        m_Runtime.dTimeScale = d;
        return "OK";
    }
    if (strCmd == "latency")
    {
        double d = 0;
        if (!ToDouble(strArg, 0, CFaultPlan::kMaxLatencyMs, d) || d != std::floor(d))
            return "ERR latency 0..600000 ms";
        m_Faults.SetLatencyMs(static_cast<int>(d));
        return "OK";
    }
    if (strCmd == "refuse-multi-record")
    {
        RunRefusal refusal = RunRefusal::None;
        if (!CFaultPlan::ParseRunRefusal(strArg, refusal))
            return "ERR refuse-multi-record exception|short|random|repeat|zeros|off";
        m_Faults.SetRunRefusal(refusal);
        return "OK";
    }
    if (strCmd == "advance")
    {
        double d = 0;
        if (!ToDouble(strArg, 0, 10.0 * 366 * 86400, d))
            return "ERR advance 0..316224000 seconds";
        m_Model.Advance(d);
        return "OK " + FormatSimTime(m_Model.Now());
    }
    if (strCmd == "requests")
        return "OK " + std::to_string(m_Model.Requests());
    if (strCmd == "reset")
    {
        m_Model.Reset();
        return "OK";
    }
    if (strCmd == "events")
    {
        double d = 0;
        if (!ToDouble(strArg, 1, 100000, d) || d != std::floor(d))
            return "ERR events 1..100000";
        m_Model.AddEvents(static_cast<int>(d));
        return "OK";
    }
    if (strCmd == "clock")
    {
        SimSeconds t = 0;
        if (!ParseClockText(strArg, t) || t < 0 || t > kLastSimSecond)
            return "ERR clock YYYY-MM-DD HH:MM:SS";
        m_Model.SetClock(t);
        return "OK " + FormatSimTime(m_Model.Now());
    }
    if (strCmd == "poke")
    {
        std::string strRegister, strHex;
        std::istringstream args(strArg);
        args >> strRegister >> strHex;
        char* pEnd = nullptr;
        const long nRegister = std::strtol(strRegister.c_str(), &pEnd, 0);
        std::string strBytes;
        bool bHex = !strHex.empty() && strHex.size() % 2 == 0 && args.eof();
        for (size_t i = 0; bHex && i < strHex.size(); i += 2)
        {
            char szByte[3] = {strHex[i], strHex[i + 1], 0};
            char* pByteEnd = nullptr;
            strBytes += static_cast<char>(std::strtoul(szByte, &pByteEnd, 16));
            bHex = *pByteEnd == 0 && std::isxdigit(static_cast<unsigned char>(szByte[0]));
        }
        if (strRegister.empty() || *pEnd != 0 || nRegister < 0 || nRegister > 0xFFFF || !bHex)
            return "ERR poke REGISTER HEX";
        const uint8_t nCode = m_Model.Poke(static_cast<uint16_t>(nRegister), strBytes);
        return nCode == 0 ? "OK" : "ERR exception " + std::to_string(nCode);
    }
    if (strCmd == "dump")
    {
        if (!bTrusted)
            return "ERR dump is taken from standard input only";
        if (strArg.empty())
            return "ERR dump FILE";
        std::string strError;
        return WriteImageFile(strArg, m_Model.Image(), strError) ? "OK" : "ERR " + strError;
    }
    if (strCmd == "quit")
    {
        m_Runtime.bQuit = true;
        return "OK";
    }
    if (strCmd == "help")
        return "OK ping status requests fault faults access state time-scale latency refuse-multi-record "
               "advance reset events clock poke dump quit";
    return "ERR unknown command '" + strCmd + "'";
}
