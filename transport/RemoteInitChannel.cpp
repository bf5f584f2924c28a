/*
 * Opens the serial line, raises DTR and has CHayesModem send the remote modem its initialisation
 * string, expecting OK; after a successful Open the line only waits to be closed. CanExchange
 * always returns false, and Send and Receive always fail with the no-frames text, so no request
 * can pass over this channel.
 */
#include "transport/RemoteInitChannel.h"

#include "transport/TransportEvents.h"
#include "transport/TransportTexts.h"

CRemoteInitChannel::CRemoteInitChannel(const CAbortSignal& abort, CTransportEvents& events)
    : CChannel(abort, events), m_Modem(m_Line, events)
{
}

bool CRemoteInitChannel::Open(const TransportOpenParams& params, std::string& strError)
{
    const std::string strPath = CSerialLine::DevicePathForCom(params.nPort, strError);
    if (strPath.empty() || !m_Line.Open(strPath, params.nBaudRate, strError))
        return false;
    m_Line.SetDtr(true);
    m_Events.Event(ttext::kModemInit, evQuietProgress, false);
    // An empty or missing string still checks that the modem answers, with a bare "AT".
    if (m_Modem.Initialise(params.pszInitOrIp, m_Abort, strError))
    {
        m_Events.Event(ttext::kRemoteInitDone, evQuietProgress, false);
        return true;
    }
    m_Line.Close();
    return false;
}

bool CRemoteInitChannel::Close(std::string&)
{
    m_Line.Close();
    return true;
}

bool CRemoteInitChannel::CanExchange(std::string& strError) const
{
    // Even an open line refuses exchanges; only the error text tells the two cases apart.
    strError = m_Line.IsOpen() ? ttext::kNoFrames : ttext::kNotOpen;
    return false;
}

IoStatus CRemoteInitChannel::Send(const uint8_t*, size_t, std::string& strError)
{
    strError = ttext::kNoFrames;
    return IoStatus::Failed;
}

IoStatus CRemoteInitChannel::Receive(uint8_t*, size_t, size_t& nReceived, TransportClock::time_point,
                                     std::string& strError)
{
    nReceived = 0;
    strError = ttext::kNoFrames;
    return IoStatus::Failed;
}

int CRemoteInitChannel::WireTimeMs(double dChars) const
{
    return m_Line.WireTimeMs(dChars);
}
