#include "collector/CollectRun.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "collector/BatchTexts.h"
#include "collector/CollectOutput.h"
#include "collector/CollectPlan.h"
#include "collector/CollectTexts.h"
#include "collector/ConsoleHost.h"
#include "collector/HistoryReportTexts.h"
#include "collector/HistorySink.h"
#include "collector/IncrementalRead.h"
#include "collector/JournalLevel.h"
#include "collector/PrivateConfig.h"
#include "collector/ReadingFiles.h"
#include "collector/RunLock.h"
#include "link/CorrectorLink.h"
#include "link/LinkTexts.h"
#include "nodes/NodeBase.h"
#include "platform/FileUtil.h"
#include "platform/FormatText.h"
#include "platform/IniProfile.h"
#include "platform/StagedFiles.h"
#include "platform/StagedFolder.h"
#include "reports/CsvExport.h"
#include "reports/DataFile.h"
#include "reports/ReportPieces.h"

namespace {

// Lines over GPRS spend nearly all their time waiting for replies (150-500 ms each), so
// many are read at once: 256 lines read a thousand correctors in well under a minute
// and stay, with a socket each, far below the 1024 descriptors a process gets by default.
// Serial ports and modems are lines of their own, as few as the ports there are.
constexpr int kMaxDefaultJobs = 256;
constexpr int kExitBusy = 3;
constexpr const char* kCommSection = "Settings/CommPort";

struct DeviceResult
{
    bool bOk = false;
    std::string strError;
    int nRecords = 0;
    int nRequests = 0;
    double dSeconds = 0.0;
    std::string strArchive = "none"; // full | new | none
    std::string strReason;           // why the whole archive was read
    // What the reading kept as read though it looked wrong (records dated out of place).
    std::string strNote;
    // The earlier data file holds records the new one may not: it is kept beside it.
    bool bKeepEarlier = false;
    // A reading without the archive that carries the earlier one on.
    bool bCarriesEarlier = false;
    // What the history kept of it, for the runs it keeps.
    int64_t nStarted = 0;
    std::string strSerial;
    int nNew = 0;
    int nMisplaced = 0;
    int nRejected = 0;
    int nConflicts = 0;
    bool bClockOffset = false;
    int64_t nClockOffset = 0;
};

void AddNote(DeviceResult& result, const std::string& strNote)
{
    result.strNote = result.strNote.empty() ? strNote : result.strNote + "; " + strNote;
}

// The corrector's clock (local time) minus ours, in seconds.
int64_t ClockOffset(const DeviceDateTime& clock, std::time_t nNow)
{
    std::tm tm{};
    tm.tm_year = 100 + clock.Stamp.Year;
    tm.tm_mon = clock.Stamp.Month - 1;
    tm.tm_mday = clock.Stamp.Day;
    tm.tm_hour = clock.Stamp.Hour;
    tm.tm_min = clock.Minute;
    tm.tm_sec = clock.Second;
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm)) - static_cast<int64_t>(nNow);
}

// The link of one line: counts the frames it sends and notices a dropped connection.
class CCollectLink : public CCorrectorLink
{
public:
    using CCorrectorLink::CCorrectorLink;

    int32_t OnSend(const uint8_t* pBytes, int32_t nCount) override
    {
        ++m_nSent;
        return CCorrectorLink::OnSend(pBytes, nCount);
    }

    int32_t OnEvent(const char* pszText, int32_t nCode, int32_t nModemFlag) override
    {
        if (nCode >= 1 && nCode <= 5)
            m_bDropped = true;
        return CCorrectorLink::OnEvent(pszText, nCode, nModemFlag);
    }

    std::atomic<int> m_nSent{0};
    std::atomic<bool> m_bDropped{false};
};

bool MakeDirs(const std::string& strPath, std::string& strError)
{
    for (size_t nPos = 1; nPos <= strPath.size(); ++nPos)
    {
        if (nPos < strPath.size() && strPath[nPos] != '/')
            continue;
        const std::string strPart = strPath.substr(0, nPos);
        struct stat st
        {
        };
        if (stat(strPart.c_str(), &st) == 0)
        {
            if (!S_ISDIR(st.st_mode))
            {
                strError = FormatText(collect_text::kOutNotDir, strPart.c_str());
                return false;
            }
            continue;
        }
        if (mkdir(strPart.c_str(), 0777) != 0 && errno != EEXIST)
        {
            strError = FormatText(batch_text::kOutDir, strPart.c_str(), SystemErrorText(errno).c_str());
            return false;
        }
    }
    return true;
}

bool FileExists(const std::string& strPath)
{
    struct stat st
    {
    };
    return stat(strPath.c_str(), &st) == 0;
}

// Everything the lines share: the plan, the options, the settings copy and the results.
struct CollectShared
{
    const BatchOptions& options;
    const CollectPlan& plan;
    IProfile& profile;
    std::vector<DeviceResult>& results;
    CCollectOutput& output;
    CHistorySink& history;
};

class CLineReader
{
public:
    CLineReader(CollectShared& shared, const CollectLine& line) : m_Shared(shared), m_Line(line) {}

    void Run();

private:
    DeviceResult ReadDevice(const CollectDevice& dev, int nDevice);
    bool ReadOnce(const CollectDevice& dev, const CorrectorImage* pOld, const CorrectorImage* pEarlier,
                  DeviceResult& result);
    bool ReadArchive(const CorrectorImage* pOld, const CorrectorImage* pEarlier, DeviceResult& result);
    bool RunOp(int nOperation);
    std::string FailureText(const char* pszFallback) const;
    void Report(const CollectDevice& dev, int nDevice, const DeviceResult& result);
    void KeepRun(const CollectDevice& dev, const DeviceResult& result);

    CollectShared& m_Shared;
    const CollectLine& m_Line;
    CConsoleHost m_Host;
    std::unique_ptr<CCollectLink> m_pLink;
};

std::string CLineReader::FailureText(const char* pszFallback) const
{
    const std::string strMessage = m_Host.LastMessage();
    return strMessage.empty() ? std::string(pszFallback) : strMessage;
}

bool CLineReader::RunOp(int nOperation)
{
    CCorrectorLink& link = *m_pLink;
    if (!link.StartOp(nOperation))
        return false;
    while (link.IsRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    link.StopWorker(true); // joins the finished worker
    return link.GetStatus() == link_text::kDoneOk;
}

// pOld: the earlier reading to go on from; pEarlier: the earlier archive, whether or not
// the run goes on from it (with --full it does not).
bool CLineReader::ReadOnce(const CollectDevice& dev, const CorrectorImage* pOld, const CorrectorImage* pEarlier,
                           DeviceResult& result)
{
    CCollectLink& link = *m_pLink;
    const BatchOptions& options = m_Shared.options;
    link.ApplyChosenDevice(dev.node, dev.device);
    if (dev.nCommNum > 0)
    {
        ChannelSettings channel = link.Channel();
        channel.nCommNum = dev.nCommNum;
        link.SetChannel(channel);
    }
    // A fresh channel for every device; a modem still connected to the same node is
    // used again by the connect itself, so the devices of a node share one call.
    link.RequireNewChannel();
    ProgramParams params = link.Params();
    params.bReadArchive = 0;
    link.SetParams(params);
    if (!RunOp(opConnect) || !link.IsDeviceConnected() || !link.Image().m_bConnected)
    {
        result.strError = FailureText(batch_text::kConnectFailed);
        return false;
    }
    result.strSerial = SerialText(link.Image().m_Tech);
    result.bClockOffset = ValidDateTime(link.Image().m_Tech.Clock);
    if (result.bClockOffset)
        result.nClockOffset = ClockOffset(link.Image().m_Tech.Clock, std::time(nullptr));

    if (options.bNoArchive)
    {
        // The archive of the earlier reading stays in the data file, with the clock and
        // index words it was read at, so a later run still reads only what is new since
        // then. An archive that cannot go on is kept aside, not dropped.
        result.strReason.clear();
        if (pEarlier && ContinuityBreak(*pEarlier, link.Image()).empty())
        {
            link.UpdateImage([&](CorrectorImage& image) { TakeEarlierArchive(*pEarlier, image); });
            result.bCarriesEarlier = true;
        }
        else
            result.bKeepEarlier = result.bKeepEarlier || pEarlier != nullptr;
    }
    else if (!ReadArchive(pOld, pEarlier, result))
        return false;

    link.SetPollPlan(PollSettings{1, -1}, 0); // one reading, no page: the files are written below
    if (!RunOp(opReadCurrent) || !link.Image().m_bCurrentRead)
    {
        result.strError = FailureText(batch_text::kCurrentFailed);
        return false;
    }
    return true;
}

bool CLineReader::ReadArchive(const CorrectorImage* pOld, const CorrectorImage* pEarlier, DeviceResult& result)
{
    CCollectLink& link = *m_pLink;
    bool bNewOnly = false;
    if (pOld)
    {
        result.strReason = ContinuityBreak(*pOld, link.Image());
        bNewOnly = result.strReason.empty();
        result.bKeepEarlier = !bNewOnly;
        if (bNewOnly)
            link.UpdateImage([&](CorrectorImage& image) { TakeEarlierArchive(*pOld, image, true); });
    }
    if (!RunOp(opReadArchive))
    {
        result.strError = FailureText(collect_text::kArchiveFailed);
        return false;
    }
    result.nRecords = link.RecordsRead();
    if (bNewOnly)
    {
        // The index words said "only what is new"; the last record read before, read
        // again, must say so too.
        result.strReason = RecordsMovedOn(*pOld, link.Image(), true);
        if (!result.strReason.empty())
        {
            bNewOnly = false;
            result.bKeepEarlier = true;
            link.UpdateImage(ForgetArchive); // the worker has ended: the image is ours
            if (!RunOp(opReadArchive))
            {
                result.strError = FailureText(collect_text::kArchiveFailed);
                return false;
            }
            result.nRecords += link.RecordsRead();
        }
    }
    else if (pEarlier && !result.bKeepEarlier)
    {
        // Read in full on request: the earlier file goes unless the corrector still
        // holds its records.
        result.bKeepEarlier = SerialText(pEarlier->m_Tech) != SerialText(link.Image().m_Tech) ||
                              !RecordsMovedOn(*pEarlier, link.Image(), false).empty();
    }
    result.nMisplaced = link.MisplacedRecords();
    if (link.MisplacedRecords() > 0)
        result.strNote = FormatText(collect_text::kMisplacedNote, link.MisplacedRecords());
    result.strArchive = bNewOnly ? "new" : "full";
    return true;
}

DeviceResult CLineReader::ReadDevice(const CollectDevice& dev, int nDevice)
{
    const auto tStart = std::chrono::steady_clock::now();
    const int64_t nStarted = static_cast<int64_t>(std::time(nullptr));
    const BatchOptions& options = m_Shared.options;
    DeviceResult result;
    auto finish = [&] {
        result.dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
        result.nStarted = nStarted;
        if (m_pLink)
            result.nRequests = m_pLink->m_nSent;
        return result;
    };
    const std::string strLabel = dev.strNodeName + " / " + dev.strDeviceName;
    m_Host.SetPrefix(strLabel + ": ");
    m_Host.ClearLastMessage();
    m_Shared.output.Started(nDevice, strLabel);
    CCollectOutput& output = m_Shared.output;
    m_Host.SetProgressSink([&output, nDevice](const std::string& strPhase, const std::string& strProgress) {
        output.Progress(nDevice, strPhase, strProgress);
    });
    if (!dev.strRefused.empty())
    {
        result.strError = dev.strRefused;
        return finish();
    }
    if (!m_pLink)
    {
        result.strError = FailureText(batch_text::kNoTransport);
        return finish();
    }
    // The device's folder itself appears whole, once its files are written.
    if (!MakeDirs(dev.strDir.substr(0, dev.strDir.rfind('/')), result.strError))
        return finish();

    // The earlier reading of this device, if any, saves reading its archive again.
    const std::string strData = dev.strDir + "/data.tbf";
    const EarlierReading earlier = LoadEarlierReading(strData);
    const bool bEarlierArchive = earlier.bReadable && earlier.image.m_bArchiveRead;
    std::string strWhyFull;
    if (earlier.bExists)
    {
        if (options.bFull)
            strWhyFull = collect_text::kWhyForced;
        else if (!earlier.bReadable)
            strWhyFull = collect_text::kWhyBadFile;
        else if (!earlier.image.m_bArchiveRead)
            strWhyFull = collect_text::kWhyNoArchive;
    }
    const CorrectorImage* pEarlier = bEarlierArchive ? &earlier.image : nullptr;
    const CorrectorImage* pOld = options.bFull ? nullptr : pEarlier;

    m_pLink->m_nSent = 0;
    for (int nAttempt = 0;; ++nAttempt)
    {
        m_pLink->m_bDropped = false;
        m_Host.ClearLastMessage();
        result = DeviceResult{};
        result.strReason = strWhyFull;
        // A file that is no data file may still be someone's data.
        result.bKeepEarlier = earlier.bExists && !earlier.bReadable;
        result.bOk = ReadOnce(dev, pOld, pEarlier, result);
        // A connection that dropped during the read gets one more try from a fresh one.
        if (result.bOk || !m_pLink->m_bDropped || nAttempt == 1)
            break;
    }
    // Into the history before the files: a reading it did not take is read again next time.
    if (result.bOk)
    {
        HistoryMergeResult merged;
        bool bNoSerial = false;
        if (!m_Shared.history.Merge(m_pLink->Image(), dev.strNodeName, dev.strDeviceName, merged, bNoSerial,
                                    result.strError))
        {
            result.bOk = false;
            result.strError = FormatText(history_text::kMergeFailed, result.strError.c_str());
        }
        result.nNew = merged.nNew;
        result.nRejected = merged.nRejected;
        result.nConflicts = merged.nConflicts;
        if (bNoSerial)
            AddNote(result, history_text::kNoSerialNote);
        if (merged.nRejected > 0)
            AddNote(result, FormatText(history_text::kRejectedNote, merged.nRejected));
        if (!merged.strMovedFrom.empty())
            AddNote(result, FormatText(history_text::kMovedNote, merged.strMovedFrom.c_str()));
        if (result.bOk && merged.nConflicts > 0)
        {
            std::string strLine = FormatText(history_text::kDeviceConflicts, dev.strNodeName.c_str(),
                                             dev.strDeviceName.c_str(), merged.nConflicts);
            while (!strLine.empty() && strLine.back() == '\n')
                strLine.pop_back();
            m_Shared.output.Note(strLine, false);
        }
    }
    if (result.bOk)
    {
        ReadingExtras extras;
        extras.strDataFile = CollectedDataFile(m_pLink->Image(), result.bCarriesEarlier ? pEarlier : nullptr);
        if (result.bKeepEarlier)
        {
            const std::string strKept = KeptDataFileName(dev.strDir, earlier);
            extras.keptFiles.emplace_back(strKept, earlier.strBytes);
            const std::string strSaid = FormatText(collect_text::kKeptAs, strKept.c_str());
            result.strReason = result.strReason.empty() ? strSaid : result.strReason + "; " + strSaid;
        }
        std::string strError;
        if (!WriteReadingFiles(*m_pLink, m_Host, dev.strDir, !options.bNoArchive, options.bCsv, nullptr, strError,
                               &extras, true))
        {
            result.bOk = false;
            result.strError = strError;
        }
    }
    return finish();
}

void CLineReader::Report(const CollectDevice& dev, int nDevice, const DeviceResult& result)
{
    m_Host.SetProgressSink(nullptr);
    if (result.bOk)
    {
        std::string strWhy;
        if (!result.strReason.empty())
            strWhy = FormatText(result.strArchive == "full" ? collect_text::kFullBecause : collect_text::kNoteAfter,
                                result.strReason.c_str());
        if (!result.strNote.empty())
            strWhy += FormatText(collect_text::kNoteAfter, result.strNote.c_str());
        m_Shared.output.Finished(nDevice,
                                 FormatText(collect_text::kDeviceOk, dev.strNodeName.c_str(), dev.strDeviceName.c_str(),
                                            result.nRecords, result.nRequests, result.dSeconds, strWhy.c_str()),
                                 true);
    }
    else
        m_Shared.output.Finished(nDevice,
                                 FormatText(collect_text::kDeviceFailed, dev.strNodeName.c_str(),
                                            dev.strDeviceName.c_str(), result.strError.c_str()),
                                 false);
}

// Every device's outcome goes into the history, what a fleet overview is built on.
void CLineReader::KeepRun(const CollectDevice& dev, const DeviceResult& result)
{
    HistoryRun run;
    run.nStarted = result.nStarted;
    run.strNode = dev.strNodeName;
    run.strDevice = dev.strDeviceName;
    run.strSerial = result.strSerial;
    run.strChannel = dev.strChannel;
    run.bOk = result.bOk;
    run.strReason = !result.bOk                                          ? result.strError
                    : result.strReason.empty() || result.strNote.empty() ? result.strReason + result.strNote
                                                                         : result.strReason + "; " + result.strNote;
    run.nNew = result.nNew;
    run.nMisplaced = result.nMisplaced;
    run.nRejected = result.nRejected;
    run.nConflicts = result.nConflicts;
    run.nRequests = result.nRequests;
    run.dSeconds = result.dSeconds;
    run.bClockOffset = result.bClockOffset;
    run.nClockOffset = result.nClockOffset;
    std::string strError;
    if (!m_Shared.history.KeepRun(run, strError))
        m_Shared.output.Note(FormatText(history_text::kRunsNotKept, strError.c_str()), false);
}

void CLineReader::Run()
{
    const BatchOptions& options = m_Shared.options;
    const bool bAnyToRead = std::any_of(m_Line.devices.begin(), m_Line.devices.end(),
                                        [&](int i) { return m_Shared.plan.devices[i].strRefused.empty(); });
    if (bAnyToRead)
    {
        m_pLink = std::make_unique<CCollectLink>(m_Host, m_Shared.profile);
        m_Host.Attach(m_pLink.get(), options.bVerbose);
        // The device's line says how it ended; the messages on the way only with --verbose.
        m_Host.SetEchoMessages(options.bVerbose);
        m_pLink->LoadSettings();
        if (!m_pLink->HasTransport())
            m_pLink.reset();
        else
        {
            if (options.nBaudRate > 0)
            {
                ChannelSettings channel = m_pLink->Channel();
                channel.nBaudRate = options.nBaudRate;
                m_pLink->SetChannel(channel);
            }
            if (options.bFastArchive)
            {
                ProgramParams params = m_pLink->Params();
                params.bFastArchive = 1;
                m_pLink->SetParams(params);
            }
        }
    }
    for (int i : m_Line.devices)
    {
        const CollectDevice& dev = m_Shared.plan.devices[i];
        DeviceResult result = ReadDevice(dev, i);
        Report(dev, i, result);
        KeepRun(dev, result);
        m_Shared.results[i] = std::move(result);
    }
    if (m_pLink)
        m_pLink->Disconnect();
    m_Host.Attach(nullptr, false);
    m_pLink.reset();
}

std::string SummaryCsv(const CollectPlan& plan, const std::vector<DeviceResult>& results, const std::string& strStarted)
{
    std::string strOut = collect_text::kSummaryHeader;
    for (size_t i = 0; i < plan.devices.size(); ++i)
    {
        const CollectDevice& dev = plan.devices[i];
        const DeviceResult& r = results[i];
        const std::string fields[] = {dev.strNodeName,
                                      dev.strDeviceName,
                                      dev.strChannel,
                                      r.bOk ? "ok" : "failed",
                                      r.bOk ? std::string() : r.strError,
                                      std::to_string(r.nRecords),
                                      std::to_string(r.nRequests),
                                      FixedText(r.dSeconds, 1),
                                      r.strArchive,
                                      r.strReason.empty() || r.strNote.empty() ? r.strReason + r.strNote
                                                                               : r.strReason + "; " + r.strNote,
                                      strStarted};
        bool bFirst = true;
        for (const std::string& strField : fields)
        {
            if (!bFirst)
                strOut += ',';
            bFirst = false;
            strOut += CsvField(strField);
        }
        strOut += "\r\n";
    }
    return strOut;
}

// Local time as a spreadsheet takes it: 2026-10-12T00:00:00.
std::string IsoLocalTime(std::time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    char szText[32];
    std::strftime(szText, sizeof szText, "%Y-%m-%dT%H:%M:%S", &tm);
    return szText;
}

// What a run killed with its files half staged left behind: device folders staged
// beside their place and a summary never renamed into place.
void RemoveLeftovers(const std::string& strOut)
{
    DIR* pDir = opendir(strOut.c_str());
    if (!pDir)
        return;
    std::vector<std::string> names;
    while (const dirent* pEntry = readdir(pDir))
        names.emplace_back(pEntry->d_name);
    closedir(pDir);
    for (const std::string& strName : names)
    {
        if (strName == "." || strName == "..")
            continue;
        const std::string strPath = strOut + "/" + strName;
        if (strName.rfind(".summary.csv.", 0) == 0 && strName.size() > 4 &&
            strName.compare(strName.size() - 4, 4, ".tmp") == 0)
        {
            unlink(strPath.c_str());
            continue;
        }
        struct stat st
        {
        };
        if (lstat(strPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            CStagedFolder::RemoveLeftovers(strPath);
    }
}

// Every line holds a socket or a port: a run of many lines may use all the descriptors
// it is allowed, not only the default share of them.
void RaiseDescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max)
    {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace

int RunCollect(const BatchOptions& options)
{
    auto failed = [](const std::string& strText) {
        PrintRunError(strText);
        const char* pszLevel = CCollectOutput::StdoutIsJournal() ? "<3>" : "";
        std::printf("%s%s", pszLevel, FormatText(batch_text::kSummaryFailed, strText.c_str()).c_str());
        return 1;
    };
    CPrivateConfig config;
    std::string strError;
    if (!config.Create(CIniProfile::DefaultPath("Kvelmar"), strError))
        return failed(FormatText(batch_text::kConfigCopy, strError.c_str()));
    CIniProfile profile("Kvelmar", config.Path());

    CConsoleHost host;
    const std::string strBase = options.strBasePath.empty() ? CNodeBase::DefaultPath() : options.strBasePath;
    if (!FileExists(strBase))
        return failed(FormatText(collect_text::kBaseMissing, strBase.c_str()));
    CNodeBase base;
    if (!base.Load(host, strBase))
        return failed(FormatText(batch_text::kBaseUnread, strBase.c_str()));

    CollectPlan plan;
    if (!BuildCollectPlan(base.m_List, options, profile.GetInt(kCommSection, "CommNum", 1), plan, strError))
    {
        PrintLevelled(JournalLevel::Error, FormatText(batch_text::kUsageError, strError.c_str()));
        return 2;
    }
    if (plan.devices.empty())
        return failed(FormatText(collect_text::kBaseEmpty, strBase.c_str()));
    // Ports named by path reach the transport as COM n of the private settings copy.
    for (const auto& [nComm, strPath] : plan.comPaths)
        profile.WriteString(kCommSection, "Device" + std::to_string(nComm), strPath);
    if (!MakeDirs(options.strOutDir, strError))
        return failed(strError);

    // One run per folder, held to the end: a second run leaves everything as it is.
    CRunLock lock;
    switch (lock.Take(options.strOutDir, strError))
    {
    case CRunLock::Result::Taken:
        break;
    case CRunLock::Result::Busy:
    {
        const std::string strPid = lock.HolderPid() > 0 ? FormatText(collect_text::kBusyPid, lock.HolderPid()) : "";
        PrintRunError(FormatText(collect_text::kBusy, options.strOutDir.c_str(), strPid.c_str()));
        return kExitBusy;
    }
    case CRunLock::Result::Failed:
        return failed(FormatText(collect_text::kLockFailed, strError.c_str()));
    }
    RemoveLeftovers(options.strOutDir);
    const std::string strStarted = IsoLocalTime(std::time(nullptr));

    CCollectOutput output;
    CCollectOutput::Options outputOptions;
    outputOptions.bTerminal = isatty(STDOUT_FILENO) != 0 && !options.bVerbose;
    outputOptions.bQuiet = options.bQuiet;
    outputOptions.bJournal = CCollectOutput::StdoutIsJournal();
    outputOptions.strLogPath = options.strLogPath;
    if (!output.Open(outputOptions, strError))
        return failed(strError);
    RaiseDescriptorLimit();

    // What the history's server says comes as the run's own lines (and into --log).
    SetHistoryLog([&output](const std::string& strLine) { output.Note(strLine, false); });
    struct CLogReset
    {
        ~CLogReset() { SetHistoryLog(nullptr); }
    } logReset;
    // The history lies in the folder by default: opened only once the folder is ours.
    CHistorySink history;
    const std::string strHistory =
        options.strHistory.empty() ? options.strOutDir + "/history.sqlite" : options.strHistory;
    if (!history.Open(strHistory, strError))
    {
        output.Close();
        return failed(strError);
    }

    std::vector<DeviceResult> results(plan.devices.size());
    CollectShared shared{options, plan, profile, results, output, history};
    const int nLines = static_cast<int>(plan.lines.size());
    const int nJobs = std::min(nLines, options.nJobs > 0 ? options.nJobs : kMaxDefaultJobs);
    std::atomic<int> nNextLine{0};
    std::vector<std::thread> workers;
    workers.reserve(static_cast<size_t>(std::max(nJobs, 0)));
    for (int i = 0; i < nJobs; ++i)
        workers.emplace_back([&] {
            for (int nLine; (nLine = nNextLine++) < nLines;)
            {
                CLineReader reader(shared, plan.lines[nLine]);
                reader.Run();
            }
        });
    for (std::thread& worker : workers)
        worker.join();
    if (!history.FlushRuns(strError))
        output.Note(FormatText(history_text::kRunsNotKept, strError.c_str()), false);

    const std::string strSummary = options.strOutDir + "/summary.csv";
    const int nOk = static_cast<int>(std::count_if(results.begin(), results.end(), [](auto& r) { return r.bOk; }));
    const int nFailed = static_cast<int>(results.size()) - nOk;
    // Whole or not at all: a program that picks the summary up never sees half of it.
    if (const int nError = CStagedFiles::WriteReplacing(strSummary, SummaryCsv(plan, results, strStarted)); nError != 0)
    {
        // An earlier run's summary left in place would pass for this run's: removed, or
        // emptied where the folder lets nothing be removed.
        if (std::remove(strSummary.c_str()) != 0 && errno != ENOENT)
            if (FILE* pFile = std::fopen(strSummary.c_str(), "w"))
                std::fclose(pFile);
        output.Close();
        return failed(FormatText(batch_text::kWriteFailed, strSummary.c_str()) + ": " + SystemErrorText(nError));
    }
    std::string strMerged =
        FormatText(history_text::kTotalMerged, history.Location().c_str(), history.NewRecords(), history.Conflicts());
    strMerged.pop_back(); // the line end
    output.RunLine(strMerged, history.Conflicts() == 0);
    output.RunLine(FormatText(collect_text::kTotal, static_cast<int>(results.size()), nOk, nFailed, strSummary.c_str()),
                   nFailed == 0);
    return nFailed == 0 ? 0 : 1;
}
