#include "collector/BatchRun.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "collector/BatchTexts.h"
#include "collector/ConsoleHost.h"
#include "collector/HistoryReportTexts.h"
#include "collector/HistorySink.h"
#include "collector/IncrementalRead.h"
#include "collector/JournalLevel.h"
#include "collector/PrivateConfig.h"
#include "collector/ReadingFiles.h"
#include "device/RegisterMap.h"
#include "link/CorrectorLink.h"
#include "nodes/NodeBase.h"
#include "nodes/NodeTexts.h"
#include "platform/FileUtil.h"
#include "platform/FormatText.h"
#include "platform/IniProfile.h"
#include "reports/ArchiveReport.h"
#include "reports/DataFile.h"
#include "reports/ReportPieces.h"
#include "reports/ReportTexts.h"

namespace {

constexpr const char* kCommSection = "Settings/CommPort";

// A failure of one step: the text goes to stderr and the summary.
struct BatchFailure
{
    std::string strText;
};

int RecordCount(uint16_t nIndex, int nSlots)
{
    if (!RingIndexValid(nIndex, nSlots))
        return 0;
    return (nIndex & kRingWrapped) ? nSlots : (nIndex & ~kRingWrapped);
}

class CBatch
{
public:
    explicit CBatch(const BatchOptions& options) : m_Options(options) {}

    int Run();

private:
    void PrepareConfig();
    void ChooseChannel();
    void ChooseFromBase();
    void RunOperation(int nOperation);
    void Connect();
    void ReadCurrent();
    void WriteFiles();
    void MergeHistory();
    std::string FailureText(const char* pszFallback) const;

    const BatchOptions& m_Options;
    CPrivateConfig m_Config;
    std::unique_ptr<CIniProfile> m_pProfile;
    CConsoleHost m_Host;
    std::unique_ptr<CCorrectorLink> m_pLink;
    CHistorySink m_History;
    // The output files appear together once all are written: a failure leaves the
    // folder as it was.
    int m_nFiles = 0;
};

void CBatch::PrepareConfig()
{
    std::string strError;
    if (!m_Config.Create(CIniProfile::DefaultPath("Kvelmar"), strError))
        throw BatchFailure{FormatText(batch_text::kConfigCopy, strError.c_str())};
    m_pProfile = std::make_unique<CIniProfile>("Kvelmar", m_Config.Path());
    // A device path reaches the transport as COM 1 of the private copy.
    if (!m_Options.strCommPath.empty())
        m_pProfile->WriteString(kCommSection, "Device1", m_Options.strCommPath);
}

void CBatch::ChooseFromBase()
{
    const std::string strBase = m_Options.strBasePath.empty() ? CNodeBase::DefaultPath() : m_Options.strBasePath;
    CNodeBase base;
    if (!base.Load(m_Host, strBase))
        throw BatchFailure{FormatText(batch_text::kBaseUnread, strBase.c_str())};
    for (const auto& pNode : base.m_List.m_Nodes)
    {
        if (NodeFieldText(pNode->m_Info.szName) != m_Options.strNode)
            continue;
        if (pNode->m_Devices.empty())
            throw BatchFailure{FormatText(batch_text::kNodeEmpty, m_Options.strNode.c_str())};
        const DeviceInfo* pDevice = nullptr;
        for (const DeviceInfo& device : pNode->m_Devices)
        {
            const bool bMatch =
                m_Options.strDevice.empty() ? device.bChosen != 0 : NodeFieldText(device.szName) == m_Options.strDevice;
            if (bMatch && !pDevice)
                pDevice = &device;
        }
        if (!pDevice && m_Options.strDevice.empty())
            pDevice = &pNode->m_Devices.front();
        if (!pDevice)
            throw BatchFailure{
                FormatText(batch_text::kNoDevice, m_Options.strDevice.c_str(), m_Options.strNode.c_str())};
        // A damaged or foreign base may name a kind of connection we do not have: the
        // device must not be read over whatever channel the settings happen to name.
        const std::string strConnType = NodeFieldText(pNode->m_Info.szConnType);
        if (strConnType != node_text::kDirect && strConnType != node_text::kModem && strConnType != node_text::kUdp &&
            strConnType != node_text::kTcp)
            throw BatchFailure{FormatText(batch_text::kBadConnType, strConnType.c_str(), m_Options.strNode.c_str())};
        m_pLink->ApplyChosenDevice(pNode->m_Info, *pDevice);
        return;
    }
    throw BatchFailure{FormatText(batch_text::kNoNode, m_Options.strNode.c_str(), strBase.c_str())};
}

void CBatch::ChooseChannel()
{
    CCorrectorLink& link = *m_pLink;
    link.RequireNewChannel();
    if (!m_Options.strNode.empty())
    {
        ChooseFromBase();
    }
    else
    {
        link.ChooseLine({m_Options.nChannel, m_Options.strIpAddress, m_Options.nIpPort, m_Options.strPhone, ""});
    }
    ChannelSettings channel = link.Channel();
    if (m_Options.nChannel == ckDirect || m_Options.nChannel == ckModem)
        channel.nCommNum = m_Options.strCommPath.empty() ? m_Options.nCommNum : 1;
    if (m_Options.nBaudRate > 0)
        channel.nBaudRate = m_Options.nBaudRate;
    link.SetChannel(channel);
    if (m_Options.nNetAddress >= 0)
        link.SetNetNum(static_cast<uint8_t>(m_Options.nNetAddress));
}

void CBatch::RunOperation(int nOperation)
{
    CCorrectorLink& link = *m_pLink;
    if (!link.StartOp(nOperation))
        throw BatchFailure{SystemErrorText(errno)};
    while (link.IsRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    link.StopWorker(true); // joins the finished worker
}

std::string CBatch::FailureText(const char* pszFallback) const
{
    const std::string strMessage = m_Host.LastMessage();
    return strMessage.empty() ? std::string(pszFallback) : strMessage;
}

void CBatch::Connect()
{
    CCorrectorLink& link = *m_pLink;
    ProgramParams params = link.Params();
    params.bReadArchive = m_Options.bNoArchive ? 0 : 1;
    link.SetParams(params);
    RunOperation(opConnect);
    if (!link.IsDeviceConnected() || !link.Image().m_bConnected)
        throw BatchFailure{FailureText(batch_text::kConnectFailed)};
    std::printf(batch_text::kStepConnect, link.GetStatus().c_str(), link.NetNum(),
                SerialText(link.Image().m_Tech).c_str());
    if (!m_Options.bNoArchive)
    {
        const ArchiveIndexes& idx = link.Image().m_Indexes;
        std::printf(batch_text::kStepArchive, RecordCount(idx.DailyIndex, kDailySlots),
                    RecordCount(idx.MonthlyIndex, kMonthlySlots), RecordCount(idx.EventsIndex, kEventSlots));
        if (link.MisplacedRecords() > 0)
            std::printf(batch_text::kStepMisplaced, link.MisplacedRecords());
    }
    std::fflush(stdout);
}

void CBatch::ReadCurrent()
{
    CCorrectorLink& link = *m_pLink;
    link.SetPollPlan(PollSettings{1, -1}, 0); // one reading, no page: the batch writes its own
    RunOperation(opReadCurrent);
    if (!link.Image().m_bCurrentRead)
        throw BatchFailure{FailureText(batch_text::kCurrentFailed)};
    std::printf("%s", batch_text::kStepCurrent);
    std::fflush(stdout);
}

void CBatch::WriteFiles()
{
    // An earlier reading in the folder whose records the new one does not hold (no
    // archive read, another corrector, rings gone on past it) is kept beside it.
    const EarlierReading earlier = LoadEarlierReading(m_Options.strOutDir + "/data.tbf");
    const CorrectorImage& image = m_pLink->Image();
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
    const bool bWritten = WriteReadingFiles(
        *m_pLink, m_Host, m_Options.strOutDir, !m_Options.bNoArchive, m_Options.bCsv,
        [this](const std::string& strPath) {
            ++m_nFiles;
            std::printf(batch_text::kStepFile, strPath.c_str());
            std::fflush(stdout);
        },
        strError, &extras);
    if (!bWritten)
        throw BatchFailure{strError};
}

// Before the files: a reading the history did not take leaves the folder as it was, so
// the next run reads the same records again instead of starting after them.
void CBatch::MergeHistory()
{
    if (!m_History.IsOpen())
        return;
    HistoryMergeResult result;
    std::string strError;
    bool bNoSerial = false;
    if (!m_History.Merge(m_pLink->Image(), m_Options.strNode, m_Options.strDevice, result, bNoSerial, strError))
        throw BatchFailure{FormatText(history_text::kMergeFailed, strError.c_str())};
    if (bNoSerial)
        std::printf(history_text::kNoSerialSkipped, m_History.Location().c_str());
    else
        std::printf(history_text::kMerged, m_History.Location().c_str(), result.nNew, result.nSame, result.nConflicts);
    if (result.nRejected > 0)
        std::printf(history_text::kRejectedLine, result.nRejected);
    std::fflush(stdout);
}

int CBatch::Run()
{
    try
    {
        PrepareConfig();
        m_pLink = std::make_unique<CCorrectorLink>(m_Host, *m_pProfile);
        m_Host.Attach(m_pLink.get(), m_Options.bVerbose);
        m_pLink->LoadSettings();
        if (m_Options.bFastArchive)
        {
            ProgramParams params = m_pLink->Params();
            params.bFastArchive = 1;
            m_pLink->SetParams(params);
        }
        if (!m_pLink->HasTransport())
            throw BatchFailure{FailureText(batch_text::kNoTransport)};
        if (mkdir(m_Options.strOutDir.c_str(), 0777) != 0 && errno != EEXIST)
            throw BatchFailure{
                FormatText(batch_text::kOutDir, m_Options.strOutDir.c_str(), SystemErrorText(errno).c_str())};
        // Refused before the device is read, not after.
        struct stat out
        {
        };
        if (stat(m_Options.strOutDir.c_str(), &out) != 0 || !S_ISDIR(out.st_mode))
            throw BatchFailure{FormatText(batch_text::kOutNotDir, m_Options.strOutDir.c_str())};
        if (std::string strError; !m_Options.strHistory.empty() && !m_History.Open(m_Options.strHistory, strError))
            throw BatchFailure{strError};
        ChooseChannel();
        Connect();
        ReadCurrent();
        MergeHistory();
        WriteFiles();
        m_pLink->Disconnect();
        std::printf(batch_text::kSummary, m_nFiles, m_Options.strOutDir.c_str());
        return 0;
    }
    catch (const BatchFailure& failure)
    {
        if (m_pLink)
            m_pLink->Disconnect();
        PrintRunError(failure.strText);
        std::printf(batch_text::kSummaryFailed, failure.strText.c_str());
        return 1;
    }
}

} // namespace

int RunBatch(const BatchOptions& options)
{
    CBatch batch(options);
    return batch.Run();
}
