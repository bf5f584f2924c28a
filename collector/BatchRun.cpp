/*
 * Runs one reading of one device through to its files. CBatch prepares a profile copy, the session
 * and the output folder, then aims the session at a node of the base or at the channel given on
 * the command line. It then connects, reads the current values, merges them into the history and
 * writes the reading files. Run chains these steps with && in that order, so the first step that
 * returns false ends the run. That step's reason is left in m_strFailure, which Run passes to
 * PrintRunError and prints in the summary line; the session is disconnected on both paths, and the
 * exit code is 0 or 1.
 */
#include "collector/BatchRun.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "collector/BatchTexts.h"
#include "collector/ConsoleHost.h"
#include "collector/HistoryReportTexts.h"
#include "collector/HistorySink.h"
#include "collector/IncrementalRead.h"
#include "collector/JournalLevel.h"
#include "collector/PrivateConfig.h"
#include "collector/ReadingFiles.h"
#include "device/RegisterMap.h"
#include "nodes/NodeBase.h"
#include "nodes/NodeTexts.h"
#include "platform/FileUtil.h"
#include "platform/FormatText.h"
#include "platform/IniProfile.h"
#include "platform/PlatformTexts.h"
#include "reports/ArchiveReport.h"
#include "reports/DataFile.h"
#include "reports/ReportPieces.h"
#include "reports/ReportTexts.h"
#include "session/Session.h"

namespace {

constexpr const char* kCommSection = "Settings/CommPort";

// Counts the records a ring holds from its index. An invalid index counts as 0 and a wrapped ring
// as all nSlots; otherwise the index without the wrap bit is the count, so an unwrapped index of 5
// gives 5.
int RecordCount(uint16_t nIndex, int nSlots)
{
    if (!RingIndexValid(nIndex, nSlots))
        return 0;
    return (nIndex & kRingWrapped) ? nSlots : (nIndex & ~kRingWrapped);
}

// Each step returns false once the run cannot go on, with m_strFailure saying why: the
// text goes to stderr and the summary.
class CBatch
{
public:
    // Keeps only a reference to the options, so they must outlive the object; RunBatch creates
    // both within one call.
    explicit CBatch(const BatchOptions& options) : m_Options(options) {}

    int Run();

private:
    bool Prepare();
    bool PrepareConfig();
    bool ChooseChannel();
    bool ChooseFromBase(SessionTarget& target);
    bool RunOperation(LinkOp op, Outcome& outcome);
    bool Connect();
    bool ReadCurrent();
    bool WriteFiles();
    bool MergeHistory();
    bool Fail(std::string strText);
    static std::string FailureText(const Outcome& outcome, const char* pszFallback);

    const BatchOptions& m_Options;
    CPrivateConfig m_Config;
    // Opened on the copy made by PrepareConfig. The session created in Prepare is built on it, so
    // it must be set first.
    std::unique_ptr<CIniProfile> m_pProfile;
    CConsoleHost m_Host;
    // Null until Prepare gets past PrepareConfig, which is why Run checks it before disconnecting
    // after a failure.
    std::unique_ptr<CSession> m_pSession;
    CHistorySink m_History;
    std::string m_strFailure;
    // The output files appear together once all are written: a failure leaves the
    // folder as it was.
    int m_nFiles = 0;
};

bool CBatch::Fail(std::string strText)
{
    // Returns false, so that a step can stop with a single return Fail(...).
    m_strFailure = std::move(strText);
    return false;
}

std::string CBatch::FailureText(const Outcome& outcome, const char* pszFallback)
{
    return outcome.strReason.empty() ? std::string(pszFallback) : outcome.strReason;
}

bool CBatch::PrepareConfig()
{
    std::string strError;
    // The copy is made from the default settings path, and every later write goes to
    // m_Config.Path(). The Device1 entry written below pairs with ChooseChannel, which sets COM
    // number 1 whenever a path was given.
    if (!m_Config.Create(CIniProfile::DefaultPath("Kvelmar"), strError))
        return Fail(FormatText(batch_text::kConfigCopy, strError.c_str()));
    m_pProfile = std::make_unique<CIniProfile>("Kvelmar", m_Config.Path());
    // A device path reaches the transport as COM 1 of the private copy.
    if (!m_Options.strCommPath.empty())
        m_pProfile->WriteString(kCommSection, "Device1", m_Options.strCommPath);
    return true;
}

bool CBatch::ChooseFromBase(SessionTarget& target)
{
    const std::string strBase = m_Options.strBasePath.empty() ? CNodeBase::DefaultPath() : m_Options.strBasePath;
    CNodeBase base;
    // When --base is not given, the path comes from CNodeBase::DefaultPath().
    if (!base.Load(m_Host, strBase))
        return Fail(FormatText(batch_text::kBaseUnread, strBase.c_str()));
    for (const auto& pNode : base.m_List.m_Nodes)
    {
        // The first node whose name matches is taken; a later node with the same name is never
        // reached.
        if (NodeFieldText(pNode->m_Info.szName) != m_Options.strNode)
            continue;
        if (pNode->m_Devices.empty())
            return Fail(FormatText(batch_text::kNodeEmpty, m_Options.strNode.c_str()));
        const DeviceInfo* pDevice = nullptr;
        for (const DeviceInfo& device : pNode->m_Devices)
        {
            // With --device, the first device of that name is chosen. Without it, the first device
            // marked as chosen is taken, and failing that the node's first device. An unknown
            // --device name fails rather than falling back.
            const bool bMatch =
                m_Options.strDevice.empty() ? device.bChosen != 0 : NodeFieldText(device.szName) == m_Options.strDevice;
            if (bMatch && !pDevice)
                pDevice = &device;
        }
        if (!pDevice && m_Options.strDevice.empty())
            pDevice = &pNode->m_Devices.front();
        if (!pDevice)
            return Fail(FormatText(batch_text::kNoDevice, m_Options.strDevice.c_str(), m_Options.strNode.c_str()));
        // A damaged or foreign base may name a kind of connection we do not have: the
        // device must not be read over whatever channel the settings happen to name.
        const std::string strConnType = NodeFieldText(pNode->m_Info.szConnType);
        if (strConnType != node_text::kDirect && strConnType != node_text::kModem && strConnType != node_text::kUdp &&
            strConnType != node_text::kTcp)
            return Fail(FormatText(batch_text::kBadConnType, strConnType.c_str(), m_Options.strNode.c_str()));
        target.bFromBase = true;
        target.node = pNode->m_Info;
        target.device = *pDevice;
        return true;
    }
    return Fail(FormatText(batch_text::kNoNode, m_Options.strNode.c_str(), strBase.c_str()));
}

bool CBatch::ChooseChannel()
{
    SessionTarget target;
    if (!m_Options.strNode.empty())
    {
        if (!ChooseFromBase(target))
            return false;
    }
    else
    {
        target.line = {m_Options.nChannel, m_Options.strIpAddress, m_Options.nIpPort, m_Options.strPhone, ""};
    }
    // -1 when --net was not given.
    target.nNetNum = m_Options.nNetAddress;
    target.bNewChannel = true;
    SessionSettings settings = m_pSession->Settings();
    // Only a command-line --serial or --modem sets the COM number. With --node, nChannel stays -1,
    // because --node together with a channel option is refused, so the port comes from the
    // settings.
    if (m_Options.nChannel == ckDirect || m_Options.nChannel == ckModem)
        settings.channel.nCommNum = m_Options.strCommPath.empty() ? m_Options.nCommNum : 1;
    if (m_Options.nBaudRate > 0)
        settings.channel.nBaudRate = m_Options.nBaudRate;
    m_pSession->Configure(settings);
    m_pSession->Aim(target);
    return true;
}

bool CBatch::RunOperation(LinkOp op, Outcome& outcome)
{
    outcome = m_pSession->Run(op);
    // NotStarted means the operation never ran, so errno at that moment is taken as the reason.
    if (outcome.status == OutcomeStatus::NotStarted)
        return Fail(SystemErrorText(errno));
    return true;
}

bool CBatch::Connect()
{
    SessionSettings settings = m_pSession->Settings();
    // --no-archive turns archive reading off for this connect; otherwise it is switched on,
    // whatever the stored setting says.
    settings.params.bReadArchive = m_Options.bNoArchive ? 0 : 1;
    m_pSession->SetParams(settings.params);
    Outcome outcome;
    if (!RunOperation(opConnect, outcome))
        return false;
    const SessionState state = m_pSession->Snapshot();
    const CorrectorImage image = m_pSession->CopyImage();
    // Both the session state and the image must show a connection; either one alone counts as a
    // failure.
    if (!state.bDeviceConnected || !image.m_bConnected)
        return Fail(FailureText(outcome, batch_text::kConnectFailed));
    std::printf(batch_text::kStepConnect, state.strStatus.c_str(), state.nNetNum, SerialText(image.m_Tech).c_str());
    if (!m_Options.bNoArchive)
    {
        const ArchiveIndexes& idx = image.m_Indexes;
        std::printf(batch_text::kStepArchive, RecordCount(idx.DailyIndex, kDailySlots),
                    RecordCount(idx.MonthlyIndex, kMonthlySlots), RecordCount(idx.EventsIndex, kEventSlots));
        if (outcome.nMisplaced > 0)
            std::printf(batch_text::kStepMisplaced, outcome.nMisplaced);
    }
    std::fflush(stdout);
    return true;
}

bool CBatch::ReadCurrent()
{
    SessionSettings settings = m_pSession->Settings();
    settings.poll = PollSettings{1, -1}; // one reading, no page: the batch writes its own
    settings.bCurrentReport = false;
    m_pSession->Configure(settings);
    Outcome outcome;
    if (!RunOperation(opReadCurrent, outcome))
        return false;
    // A finished operation is not enough: the image must also say that the current values were
    // read.
    if (!m_pSession->CopyImage().m_bCurrentRead)
        return Fail(FailureText(outcome, batch_text::kCurrentFailed));
    std::printf("%s", batch_text::kStepCurrent);
    std::fflush(stdout);
    return true;
}

bool CBatch::WriteFiles()
{
    // An earlier reading in the folder whose records the new one does not hold (no
    // archive read, another corrector, rings gone on past it) is kept beside it.
    const EarlierReading earlier = LoadEarlierReading(m_Options.strOutDir + "/data.tbf");
    const CorrectorImage image = m_pSession->CopyImage();
    // Decides whether the earlier data.tbf is kept beside the new one. An existing file that
    // cannot be read is always kept. A readable one that holds an archive is kept when this run
    // skips the archive, when the serial differs, or when RecordsMovedOn finds records. A readable
    // one without an archive is not kept.
    bool bKeep = earlier.bExists && !earlier.bReadable;
    if (earlier.bReadable && earlier.image.m_bArchiveRead)
        bKeep = m_Options.bNoArchive || SerialText(earlier.image.m_Tech) != SerialText(image.m_Tech) ||
                !RecordsMovedOn(earlier.image, image, false).empty();
    ReadingExtras extras;
    if (bKeep)
    {
        const std::string strKept = KeptDataFileName(m_Options.strOutDir, earlier);
        extras.keptFiles.emplace_back(strKept, earlier.strBytes);
        std::printf(batch_text::kStepKept, strKept.c_str());
    }
    std::string strError;
    // Archive files are written only without --no-archive, and CSV files only with --csv. Each
    // written path is counted and printed by the callback.
    const bool bWritten = WriteReadingFiles(
        image, m_pSession->Settings().params, m_Host, m_Options.strOutDir, !m_Options.bNoArchive, m_Options.bCsv,
        [this](const std::string& strPath) {
            ++m_nFiles;
            std::printf(batch_text::kStepFile, strPath.c_str());
            std::fflush(stdout);
        },
        strError, &extras);
    if (!bWritten)
        return Fail(strError);
    return true;
}

// Before the files: a reading the history did not take leaves the folder as it was, so
// the next run reads the same records again instead of starting after them.
bool CBatch::MergeHistory()
{
    // Without --history there is nothing to merge, and the run goes on.
    if (!m_History.IsOpen())
        return true;
    HistoryMergeResult result;
    std::string strError;
    bool bNoSerial = false;
    if (!m_History.Merge(m_pSession->CopyImage(), m_Options.strNode, m_Options.strDevice, result, bNoSerial, strError))
        return Fail(FormatText(history_text::kMergeFailed, strError.c_str()));
    // A reading without a serial is skipped by the history; that is reported, not treated as a
    // failure.
    if (bNoSerial)
        std::printf(history_text::kNoSerialSkipped, m_History.Location().c_str());
    else
        std::printf(history_text::kMerged, m_History.Location().c_str(), result.nNew, result.nSame, result.nConflicts);
    if (result.nRejected > 0)
        std::printf(history_text::kRejectedLine, result.nRejected);
    std::fflush(stdout);
    return true;
}

// Everything before the device is reached: the settings, the transport, the folder and
// the history.
bool CBatch::Prepare()
{
    if (!PrepareConfig())
        return false;
    m_pSession = std::make_unique<CSession>(m_Host, *m_pProfile);
    m_Host.Attach(m_pSession.get(), m_Options.bVerbose);
    std::string strReason;
    const bool bBound = m_pSession->LoadSettings(strReason);
    if (m_Options.bFastArchive)
    {
        SessionSettings settings = m_pSession->Settings();
        settings.params.bFastArchive = 1;
        m_pSession->SetParams(settings.params);
    }
    // False means no transport is bound; an empty reason falls back to a fixed text.
    if (!bBound)
        return Fail(strReason.empty() ? std::string(batch_text::kNoTransport) : strReason);
    // An existing path is accepted here and then checked by stat, so a plain file of that name is
    // refused before any device is touched.
    if (mkdir(m_Options.strOutDir.c_str(), 0777) != 0 && errno != EEXIST)
        return Fail(
            FormatText(platform_text::kDirNotMade, m_Options.strOutDir.c_str(), SystemErrorText(errno).c_str()));
    // Refused before the device is read, not after.
    struct stat out
    {
    };
    if (stat(m_Options.strOutDir.c_str(), &out) != 0 || !S_ISDIR(out.st_mode))
        return Fail(FormatText(batch_text::kOutNotDir, m_Options.strOutDir.c_str()));
    if (std::string strError; !m_Options.strHistory.empty() && !m_History.Open(m_Options.strHistory, strError))
        return Fail(strError);
    return true;
}

int CBatch::Run()
{
    if (Prepare() && ChooseChannel() && Connect() && ReadCurrent() && MergeHistory() && WriteFiles())
    {
        m_pSession->Disconnect();
        std::printf(batch_text::kSummary, m_nFiles, m_Options.strOutDir.c_str());
        return 0;
    }
    // m_pSession is still null when PrepareConfig failed.
    if (m_pSession)
        m_pSession->Disconnect();
    PrintRunError(m_strFailure);
    std::printf(batch_text::kSummaryFailed, m_strFailure.c_str());
    return 1;
}

} // namespace

int RunBatch(const BatchOptions& options)
{
    CBatch batch(options);
    return batch.Run();
}
