#pragma once
// The object CreateTransport hands out: ITransport over whichever channel kind Open
// asks for. Open, Close and Transact run one at a time (the worker's calls); Abort and
// GetErrorText may come from any thread.

#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Transport.h"
#include "transport/AbortSignal.h"
#include "transport/Channel.h"
#include "transport/TransportEvents.h"

class CChannelTransport final : public ITransport
{
public:
    CChannelTransport();
    ~CChannelTransport();

    int32_t Reserved1() override { return 0; }
    int32_t Reserved2() override { return 0; }
    int32_t Release() override;
    int32_t Open(TransportOpenParams params) override;
    int32_t Close() override;
    int32_t Abort() override;
    const char* GetErrorText() override;
    int32_t Transact(TransportExchangeParams params) override;

    // How long Close waits for a call in progress on another thread to give way.
    static constexpr std::chrono::milliseconds kCloseWait{1500};

private:
    std::unique_ptr<CChannel> MakeChannel(int32_t nKind);
    int32_t OpenChannel(const TransportOpenParams& params);
    int32_t Exchange(const TransportExchangeParams& params);
    int32_t Fail(int32_t nResult, const std::string& strUtf8);
    void CloseChannel();
    // One call at a time. A plain flag under a mutex rather than a timed mutex: Close
    // waits for it with a limit, and the sanitizers see through this one.
    void EnterCall();
    // At the end of every call: a Close that could not wait for it is carried out now.
    void LeaveCall();

    CAbortSignal m_Abort;
    CTransportEvents m_Events;
    std::mutex m_CallLock;
    std::condition_variable m_CallDone;
    bool m_bInCall = false;       // guarded by m_CallLock
    bool m_bClosePending = false; // guarded by m_CallLock
    // Used only by the thread inside a call.
    std::unique_ptr<CChannel> m_pChannel;
    int m_nHardwareToutMs = 0;

    std::mutex m_TextLock;
    std::string m_strError; // code page 1251
    // Texts handed out by GetErrorText. A caller copies the text at once, but the worker
    // may set a new one meanwhile, so each copy stays put for the next few calls.
    std::array<std::string, 8> m_astrHandedOut; // guarded by m_TextLock
    size_t m_nNextHandedOut = 0;                // guarded by m_TextLock
};
