#include "transport/ModemChannel.h"

#include "platform/FormatText.h"
#include "transport/TransportEvents.h"
#include "transport/TransportTexts.h"

namespace {

constexpr const char* kNoCarrier = "NO CARRIER";
constexpr size_t kTailLength = 32;

} // namespace

CModemChannel::CModemChannel(const CAbortSignal& abort, CTransportEvents& events)
    : CChannel(abort, events), m_Modem(m_Line, events)
{
}

bool CModemChannel::Open(const TransportOpenParams& params, std::string& strError)
{
    // The number is checked before anything is sent: only digits and the dial modifiers
    // reach the modem, never a command of someone else's making.
    const std::string strPhone = params.pszPhone ? params.pszPhone : "";
    if (strPhone.empty())
    {
        strError = ttext::kNoPhone;
        return false;
    }
    if (!CHayesModem::IsDialable(strPhone))
    {
        strError = FormatText(ttext::kBadPhone, strPhone.c_str());
        return false;
    }
    const std::string strPath = CSerialLine::DevicePathForCom(params.nPort, strError);
    if (strPath.empty() || !m_Line.Open(strPath, params.nBaudRate, strError))
        return false;
    m_Line.SetDtr(true);
    m_bConnected = false;
    m_bNoCarrierSeen = false;
    m_strTail.clear();
    m_Events.Event(ttext::kModemInit, evQuietProgress, false);
    if (!m_Modem.Initialise(params.pszInitOrIp, m_Abort, strError) || !Dial(strPhone, params, strError))
    {
        m_Line.SetDtr(false);
        m_Line.Close();
        return false;
    }
    return true;
}

bool CModemChannel::Dial(const std::string& strPhone, const TransportOpenParams& params, std::string& strError)
{
    // Quiet progress: the program pauses on code 0 texts, and a stop during the dial
    // must not wait for that pause.
    m_Events.Event(FormatText(ttext::kDialing, strPhone.c_str()), evQuietProgress, false);
    const int nSeconds = params.nConnectTout > 0 ? params.nConnectTout : 60;
    const std::string strDial = std::string(params.nDialMode == 1 ? "ATDT" : "ATDP") + strPhone;
    std::string strResult;
    switch (m_Modem.Command(strDial, &m_Abort, std::chrono::seconds(nSeconds), strResult, strError))
    {
    case IoStatus::Ok:
        break;
    case IoStatus::Timeout:
        m_Modem.CancelDial();
        strError = FormatText(ttext::kDialTimeout, nSeconds);
        return false;
    case IoStatus::Aborted:
        m_Modem.CancelDial();
        strError = ttext::kStopped;
        return false;
    default:
        return false;
    }
    if (strResult.rfind("CONNECT", 0) != 0)
    {
        strError = FormatText(ttext::kModemAnswered, strResult.c_str());
        return false;
    }
    m_bConnected = true;
    m_bDcdWatched = m_Line.CarrierDetect() == 1;
    m_Events.Event(strResult, evProgress, true);
    return true;
}

bool CModemChannel::Close(std::string&)
{
    if (!m_Line.IsOpen())
        return true;
    if (m_bConnected)
    {
        // Hang up in command mode; if the modem does not answer the escape, dropping DTR
        // below hangs it up as well (&D2).
        std::string strResult;
        std::string strIgnored;
        if (m_Modem.Escape(strResult, strIgnored) == IoStatus::Ok)
            m_Modem.Command("ATH", nullptr, CHayesModem::kCommandTimeout, strResult, strIgnored);
        m_bConnected = false;
        m_Line.SetDtr(false);
        m_Events.Event(ttext::kHangUp, evQuietProgress, false);
    }
    m_Line.Close();
    return true;
}

bool CModemChannel::CanExchange(std::string& strError) const
{
    if (!m_Line.IsOpen())
    {
        strError = ttext::kNotOpen;
        return false;
    }
    if (!m_bConnected)
    {
        strError = ttext::kModemNotConnected;
        return false;
    }
    return true;
}

bool CModemChannel::FlushInput()
{
    // Not a plain flush: what is dropped here may be the modem's "NO CARRIER" that came
    // after the last reply, and that must not be lost.
    uint8_t buffer[256];
    size_t nReceived = 0;
    size_t nDropped = 0;
    std::string strIgnored;
    while (m_Line.IsOpen() && m_Line.ReadAvailable(buffer, sizeof buffer, nReceived, strIgnored) == IoStatus::Ok &&
           nReceived > 0)
    {
        WatchForNoCarrier(buffer, nReceived);
        nDropped += nReceived;
        if (nDropped >= kMaxFlushBytes)
            return false;
    }
    m_Line.FlushInput();
    return true;
}

bool CModemChannel::CarrierGone() const
{
    return m_bNoCarrierSeen || (m_bDcdWatched && m_Line.CarrierDetect() == 0);
}

IoStatus CModemChannel::Send(const uint8_t* pBytes, size_t nCount, std::string& strError)
{
    if (CarrierGone())
        return CarrierLost(strError);
    const IoStatus status = m_Line.Send(m_Abort, pBytes, nCount, strError);
    return status == IoStatus::Broken ? LineGone(strError) : status;
}

IoStatus CModemChannel::Receive(uint8_t* pBuffer, size_t nCapacity, size_t& nReceived,
                                TransportClock::time_point deadline, std::string& strError)
{
    // A "NO CARRIER" that came with the end of a reply leaves the reply usable; the
    // loss is acted on at the next call.
    nReceived = 0;
    if (m_bNoCarrierSeen)
        return CarrierLost(strError);
    const IoStatus status = m_Line.Receive(m_Abort, pBuffer, nCapacity, nReceived, deadline, strError);
    if (status == IoStatus::Broken)
        return LineGone(strError);
    if (status == IoStatus::Ok)
        WatchForNoCarrier(pBuffer, nReceived);
    if (status == IoStatus::Timeout && CarrierGone())
        return CarrierLost(strError);
    return status;
}

void CModemChannel::WatchForNoCarrier(const uint8_t* pBytes, size_t nCount)
{
    // Without a carrier line (ptys, three-wire cables) the modem's own "NO CARRIER" is
    // the only sign; ten letters in a row do not occur by chance in a reply.
    m_strTail.append(reinterpret_cast<const char*>(pBytes), nCount);
    if (m_strTail.size() > kTailLength)
        m_strTail.erase(0, m_strTail.size() - kTailLength);
    if (m_strTail.find(kNoCarrier) != std::string::npos)
        m_bNoCarrierSeen = true;
}

IoStatus CModemChannel::CarrierLost(std::string& strError)
{
    m_bConnected = false;
    m_bNoCarrierSeen = false;
    m_bDcdWatched = false;
    strError = ttext::kCarrierLost;
    m_Events.Event(strError, evCarrierLost, false);
    return IoStatus::Broken;
}

IoStatus CModemChannel::LineGone(std::string& strError)
{
    m_bConnected = false;
    m_Events.Event(strError, evLineGone, false);
    return IoStatus::Broken;
}

int CModemChannel::WireTimeMs(double dChars) const
{
    return m_Line.WireTimeMs(dChars);
}

int CModemChannel::ReplyMarginMs() const
{
    // Two modems buffer and error-correct the data on the way there and back.
    return 1500;
}
