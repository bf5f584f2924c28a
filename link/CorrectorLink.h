#pragma once
// The program's one connection to a corrector: transport binding, settings, the
// worker thread and its operations, the channel and the exchange log. The main
// window owns one and shows what it reports through ILinkHost.
//
// Implementation is split by concern:
//   CorrectorLink.cpp          construction, binding, texts, worker, start/stop
//   CorrectorLinkSettings.cpp  profile values and the settings dialogs
//   CorrectorLinkLog.cpp       exchange log and lamps (ITransportSink send/receive)
//   CorrectorLinkChannel.cpp   opening, reusing and closing the channel, OnEvent
//   CorrectorLinkRead.cpp      connect-time reading, polling, archive reading
//   CorrectorLinkArchive.cpp   archive records read in runs, with the fallback
//   CorrectorLinkWrite.cpp     write operations
//   CorrectorLinkReports.cpp   report pages, files, archive report, choosing a device

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/DeviceRecords.h"
#include "device/ModbusDriver.h"
#include "link/LinkHost.h"
#include "link/LinkOp.h"
#include "nodes/NodeRecords.h"
#include "platform/AutoResetEvent.h"
#include "platform/Profile.h"
#include "platform/Transport.h"

class CCorrectorLink : public ITransportSink, public CModbusDriver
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
    void SaveChannelSettings();
    // Attempts 1-100, pause 0-600 s, hardware time-out 0-60000 ms, modem connection
    // 0-600 s (0: the library's own): a hand-edited store must not make a request wait
    // for days or never end.
    void BringChannelSettingsIntoRange();

    // --- UI-thread commands ---------------------------------------------------
    int Connect();
    int StartOp(int nOperation); // m_nOperation = nOperation; StartOperation()
    int StartOperation();
    // Ends a running worker the way starting an operation does (gently first), so the
    // caller may change what the worker reads.
    void EndRunningWorker();
    void StopWorker(bool bWait);
    int Stop();
    int Disconnect(bool bSayDisconnected = true);
    void Shutdown();

    int EditChannelSettings();
    int EditPolling();
    int EditRemoteModem();
    int EditProgramParams();
    int EditCurrentValues();
    int EditDeviceSettings(CorrectorImage& image, bool bViewOnly);

    // --- worker -------------------------------------------------------------
    int RunOperation(int nOperation); // the body of step 4 of the worker
    void SetStatus(const std::string& strText);
    void SetProgress(const std::string& strText);
    void SetPhase(const std::string& strText);
    void LogText(const std::string& strText);
    void LogBytes(const char* pszLabel, const uint8_t* pBytes, int32_t nCount);
    // One byte line of the exchange log, for the given time of day.
    static std::string FormatByteLine(const char* pszLabel, const uint8_t* pBytes, int32_t nCount, int nMinute,
                                      int nSecond, int nMillisecond);
    void WorkerMain();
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
    int ReadWholeArchive(CorrectorImage& image, int bFull);
    // The dates of nCount records read from nFirstSlot on; false when a read failed.
    bool CheckArchiveDates(CorrectorImage& image, int nArchive, int nFirstSlot, int nCount);
    void NoteDeviceClock(const DeviceDateTime& clock);
    int64_t DeviceClockNow() const;
    int StampAfterDeviceClock(int nArchive, const DeviceDateTime& when,
                              std::chrono::steady_clock::time_point tRingRead);
    // Runs of archive records in one request: on while the fast reading is chosen and
    // the corrector has not refused a run.
    bool UseArchiveRuns() const;
    // One request of nBytes from nStart into pDest: 1, 0 on failure (said), -1 when the
    // corrector refused the run; it is then read slot by slot for the rest of the run.
    // bCheck: the first run of a ring, checked against its last record read alone.
    int ReadArchiveRun(uint16_t nStart, int nBytes, uint8_t* pDest, bool bCheck);
    // False when the check itself failed (said); bRefused when the run was not sound.
    bool CheckArchiveRun(uint16_t nStart, int nBytes, const uint8_t* pRun, bool& bRefused);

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

    // --- reports, files, node base -------------------------------------------
    bool BuildCurrentValuesReport(const CorrectorImage& image, std::string& strBody);
    bool BuildReportPage(const std::string& strBody, bool bLandscape, const std::string& strScale);
    void ShowReportPage();
    // Body of a daily (0), monthly (1) or events (2) report with the current service-column
    // setting; false for any other type.
    bool BuildArchiveReport(const CorrectorImage& image, int nType, const DeviceStamp& from, const DeviceStamp& to,
                            std::string& strBody);
    bool RunArchiveReport(CorrectorImage& image, bool bAllowExtra);
    // Its two halves around the dialog: what the dialog offers (false, said, when there is
    // nothing to report), then remembering the choice in the image and showing the page.
    // pRows: the daily or monthly rows of the chosen period when they come from elsewhere
    // than the image (the history).
    bool PrepareArchiveReport(const CorrectorImage& image, bool bAllowExtra, ArchiveReportDlgData& data);
    bool FinishArchiveReport(CorrectorImage& image, const ArchiveReportDlgData& data,
                             const std::vector<ArchiveRecord>* pRows = nullptr);
    bool SaveReportFile(const CorrectorImage& image);
    void OpenReportFile();
    bool WriteDataFile(const std::string& strPath, const CorrectorImage& image);
    bool ReadDataFile(const std::string& strPath, CorrectorImage& image);
    bool ChooseDevice();
    // What ChooseDevice hands to the link once a node and device are chosen.
    void ApplyChosenDevice(const NodeInfo& node, const DeviceInfo& device);

    // --- texts handed to the UI thread (copies, thread-safe) -------------------
    std::string GetStatus() const;
    std::string GetProgress() const;
    std::string GetPhase() const;
    std::string GetLastEvent() const;
    std::string GetNodeCaption() const;
    std::string GetDeviceCaption() const;
    std::string GetReportPage() const;
    void SetReportPage(const std::string& strPage);
    // Where every archive reading is kept besides (an SQLite file or a PostgreSQL URL);
    // empty: nowhere.
    std::string GetHistoryLocation() const;

    // Called on the worker after an archive reading has completed; the window keeps it
    // in the history.
    virtual void ArchiveReadDone() {}

    // --- members --------------------------------------------------------------
    ILinkHost& m_Host;
    IProfile& m_Profile;

    mutable std::mutex m_TextLock; // guards the texts below
    std::string m_strStatus;
    std::string m_strNodeCaption;
    std::string m_strDeviceCaption;
    std::string m_strProgress;
    std::string m_strPhase;
    std::string m_strLastEvent;
    std::string m_strReportPage;
    std::string m_strHistoryLocation;
    // Held from taking a copy of the page to the end of writing the page file, so the
    // file always holds one whole page and the last page set is the last one written.
    std::mutex m_ReportFileLock;

    void* m_hTransportLib = nullptr;
    PFN_CreateTransport m_pfnCreateTransport = nullptr;

    // channel settings
    std::string m_strInitString;
    int m_nCommNum = 1;
    int m_nBaudRate = 9600;
    int m_nDialMode = 0;
    int m_nModemConnectTimeout = 120;
    int m_bUseCalcHwTout = 1;
    int m_nNumOfTry = 5;
    int m_nErrTimeout = 3;
    int m_nHardwareTout = 250;

    // chosen node and device
    std::atomic<int> m_nChannel{ckDirect}; // read by OnEvent on the transport's thread
    int m_nIpPort = 0;
    std::string m_strIpAddress;
    std::string m_strPhone;

    std::atomic<int32_t> m_bModemConnected{0};
    std::atomic<int32_t> m_bRunning{0};
    // What the last operation returned (0 failed, also when stopped); set before
    // m_bRunning clears, so whoever sees the link idle sees the result of that operation.
    std::atomic<int> m_nLastResult{0};
    std::atomic<int32_t> m_bDeviceSelected{0};
    std::atomic<uint8_t> m_bNeedHwConnect{1};
    std::atomic<int32_t> m_bHwConnected{0};
    std::string m_strRemoteInit;
    std::atomic<int> m_nOperation{opConnect};

    CAutoResetEvent m_hStopEvent;
    std::thread m_pWorker;
    std::atomic<bool> m_bWorkerDone{true}; // the worker thread has left WorkerMain
    // The worker is inside a transport call (or about to enter one). A stop aborts the
    // transport only then: an abort with no call to break would fail the next operation's
    // first request instead.
    std::atomic<bool> m_bInTransport{false};
    // When the last abort was handed to the transport (steady clock, ns); 0: never.
    std::atomic<int64_t> m_nLastAbortNs{0};
    // At the start of an operation: an abort meant for an earlier one, which found no
    // call left to break, would still stop this operation's first call; it is waited out.
    void OutwaitEarlierAbort();

    // The worker writes m_Image under m_ImageLock; any other thread reads it only through
    // CopyImage, which takes a whole, consistent copy.
    CorrectorImage CopyImage() const;
    mutable std::mutex m_ImageLock;
    CorrectorImage m_Image{};
    TechParams m_WriteArgs{};
    TransportOpenParams m_OpenParams{};
    char m_szOpenInit[260] = {}; // backing store of the open parameters' texts (cp1251)
    char m_szOpenPhone[260] = {};

    int m_bLoop = 1;
    int m_nPollPeriod = 5;

    NodeInfo m_ChosenNode{};
    DeviceInfo m_ChosenDevice{};
    NodeInfo m_LastNode{};

    int m_bReadArchive = 0;
    int m_nRecordsRead = 0; // archive records read by the last ReadWholeArchive
    // Records of the last ReadWholeArchive whose dates did not fit their slots, kept as read.
    int m_nMisplacedRecords = 0;
    // The corrector's clock as last read (seconds since 2000, -1 not yet) and when.
    int64_t m_nDeviceClock = -1;
    std::chrono::steady_clock::time_point m_DeviceClockAt{};
    int m_bPrintNsTechMode = 1;
    int m_bCheckDevStatus = 1;
    std::atomic<int> m_bFastArchive{0}; // the dialog may set it while a reading runs
    // The chosen corrector refused a run of archive records; cleared when a device is chosen.
    std::atomic<int32_t> m_bArchiveRunsRefused{0};
    int m_bCurrentReport = 0;
    // UI thread: the image of the data file opened last, for the plots.
    std::shared_ptr<const CorrectorImage> m_pFileImage;
    std::atomic<int32_t> m_bShowResetAdvice{0};
    std::atomic<bool> m_hStatusMenu{false}; // a menu opening started operation 12
    bool m_bBroadcastWritten = false;       // worker only: this operation wrote to address 0
};
