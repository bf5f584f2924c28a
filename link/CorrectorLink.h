#pragma once
// The program's one connection to a corrector: transport binding, settings, the
// worker thread and its operations, the channel and the exchange log. The main
// window owns one and shows what it reports through ILinkHost.
//
// Everything outside the link goes through its public operations: its state is private,
// and the notes at the members say which thread owns each.
//
// Implementation is split by concern:
//   CorrectorLink.cpp          construction, binding, texts, the worker's requests
//   CorrectorLinkWorker.cpp    the worker thread, starting and stopping operations
//   CorrectorLinkSettings.cpp  profile values
//   CorrectorLinkLog.cpp       exchange log and lamps (ITransportSink send/receive)
//   CorrectorLinkChannel.cpp   opening, reusing and closing the channel, OnEvent
//   CorrectorLinkRead.cpp      connect-time reading, polling, archive reading
//   CorrectorLinkArchive.cpp   archive records read in runs, with the fallback
//   CorrectorLinkWrite.cpp     write operations
//   CorrectorLinkChoice.cpp    the node and device chosen, the line

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "device/DeviceRecords.h"
#include "link/LinkHost.h"
#include "link/LinkOp.h"
#include "link/ModbusDriver.h"
#include "nodes/NodeRecords.h"
#include "platform/AutoResetEvent.h"
#include "platform/Profile.h"
#include "platform/Transport.h"

class CCorrectorLink : public ITransportSink
{
public:
    CCorrectorLink(ILinkHost& host, IProfile& profile);
    virtual ~CCorrectorLink();

    CCorrectorLink(const CCorrectorLink&) = delete;
    CCorrectorLink& operator=(const CCorrectorLink&) = delete;

    // ITransportSink, called from whatever thread the transport uses.
    int32_t OnSend(const uint8_t* pBytes, int32_t nCount) override;
    int32_t OnReceive(const uint8_t* pBytes, int32_t nCount) override;
    int32_t OnEvent(const char* pszText, int32_t nCode, int32_t nModemFlag) override;

    // --- transport binding --------------------------------------------------
    bool LoadTransport(const std::string& strPath);
    void ReleaseTransport();

    // --- settings -----------------------------------------------------------
    void LoadSettings(); // channel + program settings, then binds the transport
    void LoadChannelSettings();
    void SaveChannelSettings(const ChannelSettings& settings);
    // Attempts 1-100, pause 0-600 s, hardware time-out 0-60000 ms, modem connection
    // 0-600 s (0: the library's own): a hand-edited store must not make a request wait
    // for days or never end.
    void BringChannelSettingsIntoRange();
    // The settings are held whole: each call reads or replaces a whole struct.
    const ChannelSettings& Channel() const { return m_Channel; } // UI thread
    void SetChannel(const ChannelSettings& settings);            // brought into range
    ProgramParams Params() const;                                // a copy, any thread
    // All but nNetAddress, which stays the address in use (see SetNetNum).
    void SetParams(const ProgramParams& params);
    // The plan of the next reading of current values: nPollPeriod -1 reads once;
    // bCurrentReport shows each reading's page. Set only while no worker runs.
    PollSettings Poll() const { return m_Poll; }
    int CurrentReport() const { return m_bCurrentReport; }
    void SetPollPlan(const PollSettings& poll, int bCurrentReport);
    // UI thread: what the profile keeps besides: the poll dialog's choice, the remote
    // modem's init string, the device behind each COM number (kept only where it differs
    // from what the profile holds) and the program parameters.
    PollSettings KeptPoll() const;
    void KeepPoll(const PollSettings& poll);
    std::string KeptRemoteInit() const;
    void KeepRemoteInit(const std::string& strInit);
    std::map<int, std::string> KeptDevicePaths(int nCommNum) const;
    void KeepDevicePaths(const std::map<int, std::string>& paths);
    void SaveProgramParams();

    // --- the line and the device addressed -------------------------------------
    // How to reach the corrector, for a caller that does not take it from the node base
    // (the batch, tests): the channel kind and its address.
    struct LineChoice
    {
        int nChannel = ckDirect;
        std::string strIpAddress; // UDP and TCP
        int nIpPort = 0;
        std::string strPhone; // modem
        // The node the line belongs to: a modem still connected to the same node is not
        // dialled again.
        std::string strNode;
    };
    void ChooseLine(const LineChoice& line);
    // The ModBus address of the corrector in use.
    uint8_t NetNum() const { return m_Modbus.NetNum(); }
    void SetNetNum(uint8_t nNetNum) { m_Modbus.SetNetNum(nNetNum); }
    // The next connection opens the channel afresh (or, false, may use the open one).
    void RequireNewChannel(bool bRequire = true) { m_bNeedHwConnect = bRequire ? 1 : 0; }
    // How the corrector is reached now (strNode: the chosen node's name).
    LineChoice Line() const;
    const NodeInfo& ChosenNode() const { return m_ChosenNode; }
    const DeviceInfo& ChosenDevice() const { return m_ChosenDevice; }

    // --- what the write operations take ------------------------------------------
    // The clock, battery hours and serial number the tech-mode writes send. Set only
    // while no worker runs.
    void SetWriteArgs(const TechParams& args) { m_WriteArgs = args; }
    const TechParams& WriteArgs() const { return m_WriteArgs; }
    // Whether a reset write ends with the advice to wait for the corrector.
    void SetShowResetAdvice(bool bShow) { m_bShowResetAdvice = bShow ? 1 : 0; }
    bool ShowsResetAdvice() const { return m_bShowResetAdvice != 0; }
    // The remote modem's init string the next initialisation sends (UI, while no worker runs).
    void SetRemoteInit(const std::string& strInit) { m_strRemoteInit = strInit; }

    // --- state read from outside (any thread unless said) ----------------------------
    bool IsRunning() const { return m_bRunning != 0; }
    bool IsDeviceConnected() const { return m_Modbus.m_bDeviceConnected != 0; }
    bool IsDeviceSelected() const { return m_bDeviceSelected != 0; }
    bool IsConnectDone() const { return m_Modbus.m_bConnectDone != 0; }
    // What the last operation returned (0 failed, also when stopped).
    int LastResult() const { return m_nLastResult; }
    // How the last operation ended (set before the link is idle again).
    Outcome LastOutcome() const;
    int Operation() const { return m_nOperation; }
    // Forgets the operation that ran last: Operation() is -1 until the next one starts.
    void ClearOperation() { m_nOperation = -1; }
    // Only while no worker runs: counts of the last archive reading.
    int RecordsRead() const { return m_nRecordsRead; }
    int MisplacedRecords() const { return m_nMisplacedRecords; }
    bool IsStopAsked() const;
    int NeedHwConnect() const { return m_bNeedHwConnect; }
    bool IsHwConnected() const { return m_bHwConnected != 0; }
    bool IsModemConnected() const { return m_bModemConnected != 0; }
    bool ArchiveRunsRefused() const { return m_bArchiveRunsRefused != 0; }
    // Worker thread, or while no worker runs: what the channel was last opened with.
    const TransportOpenParams& OpenParams() const { return m_OpenParams; }
    // UI thread: the remote modem's init string the last edit chose.
    const std::string& RemoteInit() const { return m_strRemoteInit; }
    bool IsTransportLibraryLoaded() const { return m_hTransportLib != nullptr; }
    bool HasTransport() const { return m_Modbus.Transport() != nullptr; }
    // The worker's image, only while no worker runs (else CopyImage).
    const CorrectorImage& Image() const { return m_Image; }
    // Replaces or changes the image under its lock; only while no worker runs.
    void SetImage(const CorrectorImage& image);
    template <typename Fn>
    void UpdateImage(Fn&& change)
    {
        std::lock_guard<std::mutex> lock(m_ImageLock);
        change(m_Image);
    }

    // --- UI-thread commands ---------------------------------------------------
    int Connect();
    int StartOp(int nOperation); // m_nOperation = nOperation; StartOperation()
    // The same, with a step the worker takes before the operation, once the one running
    // has ended: what the operation needs changed (settings, the image) is handed over
    // with it instead of waiting here for the worker to let go.
    int StartOp(int nOperation, std::function<void()> prepare);
    // Re-reads the device state for a menu being opened; the worker then refreshes the
    // open menu. StatusMenuPending() until that reading has ended.
    int StartMenuStateRead(std::function<void()> prepare = {});
    bool StatusMenuPending() const { return m_hStatusMenu; }
    // Ends a running worker the way starting an operation does (gently first), so the
    // caller may change what the worker reads.
    void EndRunningWorker();
    // Waits, without stopping anything, until the operation started last has ended (an
    // owner with no UI thread: the worker must not wait for the caller meanwhile).
    void WaitIdle();
    void StopWorker(bool bWait);
    int Stop();
    int Disconnect(bool bSayDisconnected = true);
    void Shutdown();

    // --- worker -------------------------------------------------------------
    void SetStatus(const std::string& strText);
    void SetProgress(const std::string& strText);
    void SetPhase(const std::string& strText);
    void LogText(const std::string& strText);

private:
    // The worker's steps; the tests reach a few of them (tests/support/LinkTestAccess.h).
    friend class CLinkTestAccess;
    int RunOperation(int nOperation); // the body of step 4 of the worker
    void LogBytes(const char* pszLabel, const uint8_t* pBytes, int32_t nCount);
    // One byte line of the exchange log, for the given time of day.
    static std::string FormatByteLine(const char* pszLabel, const uint8_t* pBytes, int32_t nCount, int nMinute,
                                      int nSecond, int nMillisecond);
    // Waits up to nMs; true as soon as a stop has been asked for (the stop event or m_bUserStop).
    bool WaitForStop(int nMs);
    std::string TransportErrorText(); // GetErrorText in UTF-8
    void ShowOpenFailure();           // the message after a failed Open
    // Logs the step line, sets the phase and reads one block into pDest.
    int ReadLoggedBlock(const char* pszLog, const char* pszPhase, int nBytes, uint16_t nStart, void* pDest);
    // Requests of the worker, each marked as a transport call (see m_bInTransport).
    int DeviceRead(int nBytes, uint16_t nStart, void* pDest);
    int DeviceWrite(int nBytes, uint16_t nStart, const void* pSource);
    int DeviceCommand(uint16_t nRegister, uint16_t nKey);
    void NoteBroadcastWrite(int nResult); // after a write: logs one that nobody confirms
    bool EnterTransport();                // false when a stop has already been asked for
    void LeaveTransport();
    // Breaks the worker's transport call, if it is in one; the transport's result.
    int32_t AbortTransportCall();

    int EnsureConnection();
    int ConnectHardware();
    int OpenChannel(const TransportOpenParams& params);
    int CloseChannel();
    int InitRemoteModem();

    int ReadIndication();
    int ReadSettings();
    int ReadIndexes();
    int ReadTech();
    int ReadCurrent();
    int ConnectSequence();
    int PollCurrent();
    int ReadArchiveSlots(CorrectorImage& image, int nArchive, int nSlot, int nCount);
    int ReadArchive(CorrectorImage& image, int nArchive, int bFull);
    // nCount records (whole sectors of events) from nFirstSlot on into the image, in runs
    // where allowed, every run checked; false when a read failed (said).
    bool ReadRingStretch(CorrectorImage& image, int nArchive, int nFirstSlot, int nCount);
    // The same read once, runs checked at their ends; inside: the slots of the units
    // inside runs, which only the run vouches for.
    bool ReadStretchRuns(CorrectorImage& image, int nArchive, int nFirstSlot, int nCount, std::vector<int>& inside);
    // Reads the index words again after a ring; where this ring's word moved, the slots
    // written meanwhile are read again and the image takes the new word. False when a
    // read failed or the ring kept moving (said).
    bool CatchUpRing(CorrectorImage& image, int nArchive);
    // Of the records judged, whether each is out of order (against the ring as a whole,
    // or dated after the corrector's clock); false when the clock could not be read.
    bool FindMisplaced(const CorrectorImage& image, int nArchive, const std::vector<int>& slots,
                       std::chrono::steady_clock::time_point tRingRead, std::vector<bool>& misplaced);
    // The three archives into the live image (the body of operation 8).
    int ReadWholeArchive(int bFull);
    // The dates of nCount records read from nFirstSlot on; a record that does not fit is
    // read again alone, and one that still does not is kept and counted. False when a
    // read failed.
    bool CheckArchiveDates(CorrectorImage& image, int nArchive, int nFirstSlot, int nCount);
    void NoteDeviceClock(const DeviceDateTime& clock);
    int64_t DeviceClockNow() const;
    // Runs of archive records in one request: on while the fast reading is chosen and
    // the corrector has not refused a run.
    bool UseArchiveRuns() const;
    // One request of nBytes from nStart into pDest: 1, 0 on failure (said), -1 when the
    // corrector refused the run; it is then read slot by slot for the rest of the run.
    // bCheck: a run checked against its last record read alone; pOverlap: the unit it
    // must start with (the last one read), or null.
    int ReadArchiveRun(uint16_t nStart, int nBytes, uint8_t* pDest, bool bCheck, const uint8_t* pOverlap);
    // This corrector reads one record (sector) per request from now on; said once.
    void RefuseArchiveRuns();
    // False when the check itself failed (said); bRefused when the run was not sound.
    bool CheckArchiveRun(uint16_t nStart, int nBytes, const uint8_t* pRun, bool& bRefused);
    // One unit (record or sector) at nSlot, taken from the inside of a run, read alone
    // and compared with the image; a difference is read once more on a quiet line. False
    // when a read failed (said); bRefused when the run held something the corrector
    // does not.
    bool CheckRunSample(CorrectorImage& image, int nArchive, int nSlot, bool& bRefused);

    int WriteAllSettings();
    int WriteIndication();
    int WriteSettingsBlock();
    int ModeCommand(uint16_t nRegister, uint16_t nKey);
    int ResetDevice();
    int WriteClock();
    int WriteBattery();
    int WriteSerial();
    int WriteBatteryAndSerial(const TechParams& tech, const char* pszLog, const char* pszPhase);
    int WriteCurrent();

public:
    // --- the node base -------------------------------------------------------
    // A node and device chosen from the base.
    void ApplyChosenDevice(const NodeInfo& node, const DeviceInfo& device);

    // --- texts handed to the UI thread (copies, thread-safe) -------------------
    std::string GetStatus() const;
    std::string GetProgress() const;
    std::string GetPhase() const;
    std::string GetLastEvent() const;
    std::string GetNodeCaption() const;
    std::string GetDeviceCaption() const;
    // Where every archive reading is kept besides (an SQLite file or a PostgreSQL URL);
    // empty: nowhere.
    std::string GetHistoryLocation() const;

    // The worker writes the live image under m_ImageLock; any other thread reads it only
    // through CopyImage, which takes a whole, consistent copy.
    CorrectorImage CopyImage() const;

protected:
    // For the window built on the link: the store the link reads its settings from.
    IProfile& Profile() { return m_Profile; }

private:
    int StartOperation(); // StartOp with the operation set last
    // The start of an operation: handed to the worker, the running one asked to stop.
    int HandOver(int nOperation, bool bMenu, std::function<void()> prepare = {});
    // The worker thread: takes each operation handed over and runs it (WorkerMain).
    void WorkerLoop();
    void WorkerMain(int nOperation, bool bMenu);
    // Breaks the request of an operation a start asked to stop, if it has not ended
    // within the gentle time (a thread of its own, made at the first such start).
    void StartWatcher();
    void WatcherLoop();
    // Asks the running operation, and one handed over but not yet begun, to stop.
    void AskStop();
    bool IsWorkerIdle();
    bool OnWorker() const;
    // Stops everything and ends the threads (the destructor).
    void EndThreads();
    // At the start of an operation: an abort meant for an earlier one, which found no
    // call left to break, would still stop this operation's first call; it is waited out.
    void OutwaitEarlierAbort();

    // --- state ----------------------------------------------------------------------
    // Three owners. "UI" is the thread that owns the link (the window's, or the batch's
    // main thread): it sets these only while no worker runs, and the worker, which it
    // starts and joins, may read them. "Worker" is the operation's thread: others read
    // these only while no worker runs. "Any" names how the value is shared.
    // A type letter follows the program's own name, not the C++ type: where they differ
    // the member says so.

    // Set at construction.
    ILinkHost& m_Host;
    IProfile& m_Profile;
    // The ModBus request layer: its requests run on the worker. It also holds the flags
    // m_bConnectDone, m_bDeviceConnected and m_bUserStop (atomics, any thread), and the
    // address in use and the bound transport (UI).
    CModbusDriver m_Modbus;

    // Any: the texts handed to the UI thread, under m_TextLock.
    mutable std::mutex m_TextLock;
    std::string m_strStatus;
    std::string m_strNodeCaption;
    std::string m_strDeviceCaption;
    std::string m_strProgress;
    std::string m_strPhase;
    std::string m_strLastEvent;

    // UI: the transport library's binding (the transport itself is m_Modbus's).
    void* m_hTransportLib = nullptr;
    PFN_CreateTransport m_pfnCreateTransport = nullptr;

    // UI: channel settings as loaded, edited and stored, held whole.
    ChannelSettings m_Channel{};

    // UI: the chosen node and device and the line to them. m_nChannel is atomic: OnEvent
    // reads it on the transport's thread.
    std::atomic<int> m_nChannel{ckDirect};
    int m_nIpPort = 0;
    std::string m_strIpAddress;
    std::string m_strPhone;
    NodeInfo m_ChosenNode{};
    DeviceInfo m_ChosenDevice{};
    std::atomic<int32_t> m_bDeviceSelected{0}; // any (atomic): read by the window's rules
    std::string m_strRemoteInit;               // UI: the remote modem's init string
    TechParams m_WriteArgs{};                  // UI: what the tech-mode writes send
    // UI: the poll plan (m_Poll.nPollPeriod -1: a single reading) and whether each
    // reading shows its page.
    PollSettings m_Poll{};
    int m_bCurrentReport = 0;
    // Any: program parameters, held whole under m_ParamsLock (the parameters dialog may
    // change them while a reading runs); Params() takes a copy. m_Params.nNetAddress is
    // not kept current: the address in use is m_Modbus's, which choosing a device sets too.
    mutable std::mutex m_ParamsLock;
    ProgramParams m_Params{};

    // Any (atomics): the link's state, written by the worker, the transport's thread
    // (m_bModemConnected) and the UI thread (stops, starts).
    std::atomic<int32_t> m_bModemConnected{0};
    std::atomic<int32_t> m_bRunning{0};
    // What the last operation returned (0 failed, also when stopped); set before
    // m_bRunning clears, so whoever sees the link idle sees the result of that operation.
    std::atomic<int> m_nLastResult{0};
    std::atomic<uint8_t> m_bNeedHwConnect{1};
    std::atomic<int32_t> m_bHwConnected{0};
    std::atomic<int> m_nOperation{opConnect};
    std::atomic<int32_t> m_bShowResetAdvice{0};
    // A menu opening started operation 12 (a flag, though its letter says handle).
    std::atomic<bool> m_hStatusMenu{false};
    // The chosen corrector refused a run of archive records; cleared when a device is chosen.
    std::atomic<int32_t> m_bArchiveRunsRefused{0};
    // Worker: picks the unit of a stretch read alone against its run, so that a peer
    // cannot tell which one.
    std::mt19937 m_Sampler{std::random_device{}()};

    // The worker and its stop. m_hStopEvent is an event object, not a handle; m_pWorker
    // is the std::thread itself, not a pointer. The worker and the watcher live from the
    // first start that needs them to the link's end (UI: made and joined there).
    CAutoResetEvent m_hStopEvent;
    std::thread m_pWorker;
    std::thread m_Watcher;
    // The one-slot hand-over to the worker, under m_WorkLock; m_WorkCv tells each change.
    // m_nNextOp and m_bNextStopped are atomics so that IsStopAsked reads them lock-free.
    std::mutex m_WorkLock;
    std::condition_variable m_WorkCv;
    std::atomic<int> m_nNextOp{-1};          // the operation handed over, -1: none
    bool m_bNextMenu = false;                // it was started for a menu being opened
    std::function<void()> m_NextPrepare;     // taken on the worker before it begins
    std::atomic<bool> m_bNextStopped{false}; // a stop was asked for before it began
    bool m_bInOperation = false;             // the worker runs one (its end included)
    uint64_t m_nOpSeq = 0;                   // operations the worker has begun
    uint64_t m_nGentleFor = 0;               // the one the watcher is to end; 0 none
    bool m_bQuit = false;                    // the threads end
    // Any: the worker is inside a transport call (or about to enter one). A stop aborts
    // the transport only then: an abort with no call to break would fail the next
    // operation's first request instead.
    std::atomic<bool> m_bInTransport{false};
    // Any: when the last abort was handed to the transport (steady clock, ns); 0: never.
    std::atomic<int64_t> m_nLastAbortNs{0};

    // Worker, under m_ImageLock while others may read it (see CopyImage).
    mutable std::mutex m_ImageLock;
    CorrectorImage m_Image{};

    // Worker: what the channel was last opened with, and the backing store of its
    // texts (cp1251).
    TransportOpenParams m_OpenParams{};
    char m_szOpenInit[260] = {};
    char m_szOpenPhone[260] = {};
    NodeInfo m_LastNode{};  // the node the open channel leads to
    int m_nRecordsRead = 0; // archive records read by the last ReadWholeArchive
    // Records of the last ReadWholeArchive whose dates did not fit their slots, kept as read.
    int m_nMisplacedRecords = 0;
    // The corrector's clock was found plainly wrong (behind most of a sound ring) and said
    // in this reading.
    bool m_bClockBehindSaid = false;
    // The corrector's clock as last read (seconds since 2000, -1 not yet) and when.
    int64_t m_nDeviceClock = -1;
    DeviceDateTime m_DeviceClock{}; // the same as read
    std::chrono::steady_clock::time_point m_DeviceClockAt{};
    bool m_bBroadcastWritten = false; // this operation wrote to address 0
    bool m_bArchiveReadInOp = false;  // this operation read the archive whole
    // Any (atomics): requests sent and whether the channel reported the line gone, in
    // this operation (the transport's thread counts them).
    std::atomic<int> m_nRequests{0};
    std::atomic<bool> m_bLineDropped{false};
    Outcome m_LastOutcome{}; // any, under m_TextLock
};
