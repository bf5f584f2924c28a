/*
 * Implements ITransport over one CChannel, chosen by kind at Open, and runs the RTU exchange on it
 * for each Transact. Open, Transact and the destructor bracket their work with EnterCall and
 * LeaveCall, so only one runs at a time. Open and Transact also pair m_Abort.BeginCall inside the
 * call with EndCall after it. Close waits a limited time for a running call. If it cannot get in,
 * it sets m_bClosePending and aborts, and the running call's LeaveCall closes the channel. Error
 * texts are stored in code page 1251 under m_TextLock.
 */
#include "transport/ChannelTransport.h"

#include <cerrno>

#include "platform/Cp1251.h"
#include "platform/FormatText.h"
#include "platform/SystemError.h"
#include "transport/ModemChannel.h"
#include "transport/RemoteInitChannel.h"
#include "transport/RtuExchange.h"
#include "transport/SerialChannel.h"
#include "transport/TcpChannel.h"
#include "transport/TransportTexts.h"
#include "transport/UdpChannel.h"

CChannelTransport::CChannelTransport() = default;

CChannelTransport::~CChannelTransport()
{
    // Waits for any call in progress, so the channel is not closed under it.
    EnterCall();
    CloseChannel();
    LeaveCall();
}

int32_t CChannelTransport::Release()
{
    // The object deletes itself; the caller must not touch the pointer afterwards.
    delete this;
    return 0;
}

std::unique_ptr<CChannel> CChannelTransport::MakeChannel(int32_t nKind)
{
    switch (nKind)
    {
    case ckDirect:
        return std::make_unique<CSerialChannel>(m_Abort, m_Events);
    case ckModem:
        return std::make_unique<CModemChannel>(m_Abort, m_Events);
    case ckUdp:
        return std::make_unique<CUdpChannel>(m_Abort, m_Events);
    case ckRemoteModemInit:
        return std::make_unique<CRemoteInitChannel>(m_Abort, m_Events);
    case ckTcp:
        return std::make_unique<CTcpChannel>(m_Abort, m_Events);
    default:
        return nullptr;
    }
}

int32_t CChannelTransport::Fail(int32_t nResult, const std::string& strUtf8)
{
    // Under m_TextLock because GetErrorText may read m_strError from another thread while the
    // worker writes it.
    std::lock_guard<std::mutex> lock(m_TextLock);
    m_strError = Utf8ToCp1251(strUtf8);
    return nResult;
}

void CChannelTransport::CloseChannel()
{
    if (m_pChannel)
    {
        std::string strIgnored;
        m_pChannel->Close(strIgnored);
        m_pChannel.reset();
    }
}

void CChannelTransport::EnterCall()
{
    std::unique_lock<std::mutex> lock(m_CallLock);
    // Blocks until no call is in progress. m_bInCall is set before the lock is released, so no
    // other call can slip in between.
    m_CallDone.wait(lock, [this] { return !m_bInCall; });
    m_bInCall = true;
}

void CChannelTransport::LeaveCall()
{
    std::unique_lock<std::mutex> lock(m_CallLock);
    if (m_bClosePending)
    {
        m_bClosePending = false;
        // The mutex is dropped around CloseChannel so that a Close waiting on m_CallLock is not
        // held up by a slow channel close. m_bInCall stays true meanwhile, so no other call
        // starts.
        lock.unlock();
        CloseChannel();
        lock.lock();
    }
    m_bInCall = false;
    m_CallDone.notify_all();
}

int32_t CChannelTransport::Open(TransportOpenParams params)
{
    EnterCall();
    const int32_t nResult = OpenChannel(params);
    // An Abort that broke this Open is spent here, so it does not also stop the next call.
    m_Abort.EndCall();
    LeaveCall();
    return nResult;
}

int32_t CChannelTransport::OpenChannel(const TransportOpenParams& params)
{
    {
        // A new Open supersedes a Close left to the call before it.
        std::lock_guard<std::mutex> lock(m_CallLock);
        m_bClosePending = false;
    }
    // Reopening always drops the channel from before first, even if the new Open fails.
    CloseChannel();
    // The eventfd could not be created; the error is reported as running out of descriptors.
    if (!m_Abort.IsValid())
        return Fail(trFailed, FormatText(ttext::kNoResources, SystemErrorText(EMFILE).c_str()));
    if (!m_Abort.BeginCall())
        return Fail(trAborted, ttext::kStopped);
    m_Events.SetSink(params.pSink);
    std::unique_ptr<CChannel> pChannel = MakeChannel(params.nKind);
    if (!pChannel)
        return Fail(trBadParams, FormatText(ttext::kBadKind, params.nKind));
    std::string strError;
    if (!pChannel->Open(params, strError))
    {
        std::string strIgnored;
        // A channel that failed to open is still closed, so whatever it had opened is released
        // before it is dropped.
        pChannel->Close(strIgnored);
        return Fail(trFailed, strError);
    }
    m_pChannel = std::move(pChannel);
    // A zero or negative hardware timeout is stored as 0.
    m_nHardwareToutMs = params.nHardwareTout > 0 ? params.nHardwareTout : 0;
    return trOk;
}

int32_t CChannelTransport::Close()
{
    // The program calls Close right after Abort, possibly on another thread than a
    // Transact that is still returning (and may be inside a sink callback that waits for
    // that very thread). Rather than wait for it without end, leave the close to it.
    {
        std::unique_lock<std::mutex> lock(m_CallLock);
        // Waits up to kCloseWait. On timeout, the close is left to the running call and an abort
        // makes that call end soon. trOk is returned although the channel is still open at this
        // point.
        if (!m_CallDone.wait_for(lock, kCloseWait, [this] { return !m_bInCall; }))
        {
            m_bClosePending = true;
            m_Abort.Abort();
            return trOk;
        }
        // Close holds the call slot itself, so no Open or Transact starts while the channel is
        // closing.
        m_bInCall = true;
    }
    CloseChannel();
    LeaveCall();
    return trOk;
}

int32_t CChannelTransport::Abort()
{
    m_Abort.Abort();
    return trOk;
}

const char* CChannelTransport::GetErrorText()
{
    // No thread_local here: this library is unloaded with dlclose, and a thread's copy
    // would outlive it.
    std::lock_guard<std::mutex> lock(m_TextLock);
    // Hands out slots in turn from a ring of 8. A pointer returned by one call keeps its text
    // until the eighth call after it reuses the slot.
    std::string& strCopy = m_astrHandedOut[m_nNextHandedOut];
    m_nNextHandedOut = (m_nNextHandedOut + 1) % m_astrHandedOut.size();
    strCopy = m_strError;
    return strCopy.c_str();
}

int32_t CChannelTransport::Transact(TransportExchangeParams params)
{
    EnterCall();
    const int32_t nResult = Exchange(params);
    m_Abort.EndCall();
    LeaveCall();
    return nResult;
}

int32_t CChannelTransport::Exchange(const TransportExchangeParams& params)
{
    // Cleared first, so every failure path reports a reply length of zero.
    if (params.pnReplyLen)
        *params.pnReplyLen = 0;
    std::string strError;
    if (!m_pChannel || !m_pChannel->CanExchange(strError))
        return Fail(trNotOpen, m_pChannel ? strError : std::string(ttext::kNotOpen));
    if (!m_Abort.BeginCall())
        return Fail(trAborted, ttext::kStopped);
    CRtuExchange exchange(*m_pChannel, m_Abort, m_Events);
    const int32_t nResult = exchange.Run(params, m_nHardwareToutMs, strError);
    // Success does not touch m_strError, so GetErrorText keeps returning the last failure text.
    return nResult == trOk ? trOk : Fail(nResult, strError);
}
