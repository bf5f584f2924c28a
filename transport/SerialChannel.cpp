/*
 * Adapts a CSerialLine to the channel interface. Open turns the port number into a device path and
 * opens the line there. Send and Receive pass straight through to the line with the channel's
 * abort signal. A Broken result from either marks the line gone and raises the event once, and
 * CanExchange then refuses every exchange until Open succeeds again.
 */
#include "transport/SerialChannel.h"

#include <poll.h>

#include "platform/FormatText.h"
#include "transport/TransportEvents.h"
#include "transport/TransportTexts.h"

bool CSerialChannel::Open(const TransportOpenParams& params, std::string& strError)
{
    const std::string strPath = CSerialLine::DevicePathForCom(params.nPort, strError);
    if (strPath.empty())
        return false;
    // Cleared before the line opens, so a port that went away can be used again once Open succeeds
    // on it.
    m_bGone = false;
    return m_Line.Open(strPath, params.nBaudRate, strError);
}

bool CSerialChannel::Close(std::string&)
{
    // Always true: the line's close reports no error to pass on.
    m_Line.Close();
    return true;
}

bool CSerialChannel::CanExchange(std::string& strError) const
{
    if (!m_Line.IsOpen())
    {
        strError = ttext::kNotOpen;
        return false;
    }
    if (m_bGone)
    {
        strError = FormatText(ttext::kPortGone, m_Line.Path().c_str());
        return false;
    }
    return true;
}

// True even when the line is closed, because the line's flush then does nothing.
bool CSerialChannel::FlushInput()
{
    m_Line.FlushInput();
    return true;
}

IoStatus CSerialChannel::Send(const uint8_t* pBytes, size_t nCount, std::string& strError)
{
    const IoStatus status = m_Line.Send(m_Abort, pBytes, nCount, strError);
    if (status == IoStatus::Broken)
        LineGone(strError);
    return status;
}

IoStatus CSerialChannel::Receive(uint8_t* pBuffer, size_t nCapacity, size_t& nReceived,
                                 TransportClock::time_point deadline, std::string& strError)
{
    const IoStatus status = m_Line.Receive(m_Abort, pBuffer, nCapacity, nReceived, deadline, strError);
    if (status == IoStatus::Broken)
        LineGone(strError);
    return status;
}

void CSerialChannel::LineGone(const std::string& strText)
{
    // Only the first Broken result of a loss raises the event; later ones from the same loss
    // return quietly.
    if (m_bGone)
        return;
    m_bGone = true;
    m_Events.Event(strText, evLineGone, false);
}

int CSerialChannel::WireTimeMs(double dChars) const
{
    return m_Line.WireTimeMs(dChars);
}

// A fixed margin that does not depend on the baud rate or on the request length.
int CSerialChannel::ReplyMarginMs() const
{
    // The corrector's own turnaround plus a USB adapter and a busy host.
    return 100;
}
