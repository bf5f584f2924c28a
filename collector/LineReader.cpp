/*
 * Reads the devices of one line in turn over a single session opened for that line. For each
 * device, ReadDevice uses the earlier data file to decide whether only new archive records can be
 * asked for, reads them (once more after a dropped line), merges the reading into the history and
 * then writes the folder's files. Report and KeepDeviceRun record the outcome, and the result goes
 * to the device's plan index. At the end the session is disconnected and detached from the host
 * before it is destroyed.
 */
#include "collector/LineReader.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <string>

#include "collector/BatchTexts.h"
#include "collector/CollectOutput.h"
#include "collector/CollectTexts.h"
#include "collector/ConsoleHost.h"
#include "collector/DeviceHistory.h"
#include "collector/DeviceRead.h"
#include "collector/IncrementalRead.h"
#include "collector/ReadingFiles.h"
#include "platform/FileUtil.h"
#include "platform/FormatText.h"
#include "session/Session.h"

namespace {

class CLineReader
{
public:
    CLineReader(CollectShared& shared, const CollectLine& line) : m_Shared(shared), m_Line(line) {}

    void Run();

private:
    bool Open();
    DeviceResult ReadDevice(const CollectDevice& dev, int nDevice);
    void WriteFiles(const CollectDevice& dev, const EarlierReading& earlier, const CorrectorImage& image,
                    DeviceResult& result);
    void Report(const CollectDevice& dev, int nDevice, const DeviceResult& result);

    CollectShared& m_Shared;
    const CollectLine& m_Line;
    CConsoleHost m_Host; // declared before the session, which tells it to its end
    std::unique_ptr<CSession> m_pSession;
};

// The line's session, with its transport bound; false when there is none.
bool CLineReader::Open()
{
    const BatchOptions& options = m_Shared.options;
    // The host is attached only once the session exists; Run and a failed load detach it again
    // before the session goes.
    m_pSession = std::make_unique<CSession>(m_Host, m_Shared.profile);
    m_Host.Attach(m_pSession.get(), options.bVerbose);
    // The device's line says how it ended; the messages on the way only with --verbose.
    m_Host.SetEchoMessages(options.bVerbose);
    // Without loaded settings the session is dropped, so every device of the line that is not
    // refused later fails with kNoTransport.
    if (!m_pSession->LoadSettings())
    {
        m_Host.Attach(nullptr, false);
        m_pSession.reset();
        return false;
    }
    SessionSettings settings = m_pSession->Settings();
    // Command-line overrides apply only when given: a baud rate of 0 or less keeps the stored one.
    if (options.nBaudRate > 0)
        settings.channel.nBaudRate = options.nBaudRate;
    if (options.bFastArchive)
        settings.params.bFastArchive = 1;
    m_pSession->Configure(settings);
    return true;
}

DeviceResult CLineReader::ReadDevice(const CollectDevice& dev, int nDevice)
{
    // The duration comes from the steady clock, unaffected by clock changes; the wall-clock start
    // is kept separately for the result.
    const auto tStart = std::chrono::steady_clock::now();
    const int64_t nStarted = static_cast<int64_t>(std::time(nullptr));
    const BatchOptions& options = m_Shared.options;
    DeviceResult result;
    int nRequests = 0;
    // finish stamps the timing and request count into result on every return path, so early
    // failures report them too.
    auto finish = [&] {
        result.dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
        result.nStarted = nStarted;
        result.nRequests = nRequests;
        return result;
    };
    const std::string strLabel = dev.strNodeName + " / " + dev.strDeviceName;
    m_Host.SetPrefix(strLabel + ": ");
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
    if (!m_pSession)
    {
        result.strError = batch_text::kNoTransport;
        return finish();
    }
    // The device's folder itself appears whole, once its files are written.
    if (!MakeDirs(dev.strDir.substr(0, dev.strDir.rfind('/')), result.strError))
        return finish();

    // The earlier reading of this device, if any, saves reading its archive again.
    const EarlierReading earlier = LoadEarlierReading(dev.strDir + "/data.tbf");
    // Only a readable earlier file that holds an archive can supply one to build on.
    const bool bEarlierArchive = earlier.bReadable && earlier.image.m_bArchiveRead;
    std::string strWhyFull;
    // The reason for reading the whole archive is set only when an earlier file exists: --full
    // comes before a bad file, and a bad file before a file without an archive.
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
    // With --full nothing is built on (pOld null), yet the earlier archive image is still handed
    // to the reading as pEarlier.
    const CorrectorImage* pOld = options.bFull ? nullptr : pEarlier;

    CDeviceRead reading(*m_pSession, options);
    // There are at most two attempts, and a second one only when the first failed and the line
    // dropped.
    for (int nAttempt = 0;; ++nAttempt)
    {
        result = DeviceResult{};
        result.strReason = strWhyFull;
        // A file that is no data file may still be someone's data.
        result.bKeepEarlier = earlier.bExists && !earlier.bReadable;
        result.bOk = reading.Read(dev, pOld, pEarlier, result);
        nRequests = reading.Requests();
        // A connection that dropped during the read gets one more try from a fresh one.
        if (result.bOk || !reading.LineDropped() || nAttempt == 1)
            break;
    }
    if (!result.bOk)
        return finish();
    const CorrectorImage image = m_pSession->CopyImage();
    // Into the history before the files: a reading it did not take is read again next time.
    if (MergeDeviceReading(m_Shared.history, m_Shared.output, dev, image, result))
        WriteFiles(dev, earlier, image, result);
    return finish();
}

void CLineReader::WriteFiles(const CollectDevice& dev, const EarlierReading& earlier, const CorrectorImage& image,
                             DeviceResult& result)
{
    const BatchOptions& options = m_Shared.options;
    ReadingExtras extras;
    // When the reading carries the earlier archive, that image's clock and index words go into the
    // data file.
    extras.strDataFile = CollectedDataFile(image, result.bCarriesEarlier ? &earlier.image : nullptr);
    if (result.bKeepEarlier)
    {
        // The unreadable earlier file is saved under a new name beside the new files, and the
        // reason says where.
        const std::string strKept = KeptDataFileName(dev.strDir, earlier);
        extras.keptFiles.emplace_back(strKept, earlier.strBytes);
        const std::string strSaid = FormatText(collect_text::kKeptAs, strKept.c_str());
        result.strReason = result.strReason.empty() ? strSaid : result.strReason + "; " + strSaid;
    }
    std::string strError;
    // Archive pages are written unless --no-archive is given, CSV files only with --csv, and the
    // device folder is replaced as a whole.
    if (!WriteReadingFiles(image, m_pSession->Settings().params, m_Host, dev.strDir, !options.bNoArchive, options.bCsv,
                           nullptr, strError, &extras, true))
    {
        // A write failure turns the device's result into a failure even though the history has
        // already taken the reading.
        result.bOk = false;
        result.strError = strError;
    }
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

void CLineReader::Run()
{
    // The session is opened only when some device is not refused, so a line of refused devices
    // never connects.
    const bool bAnyToRead = std::any_of(m_Line.devices.begin(), m_Line.devices.end(),
                                        [&](int i) { return m_Shared.plan.devices[i].strRefused.empty(); });
    if (bAnyToRead)
        Open();
    for (int i : m_Line.devices)
    {
        const CollectDevice& dev = m_Shared.plan.devices[i];
        DeviceResult result = ReadDevice(dev, i);
        Report(dev, i, result);
        KeepDeviceRun(m_Shared.history, m_Shared.output, dev, result);
        // Each result goes to its plan index, so lines on other threads fill disjoint slots.
        m_Shared.results[i] = std::move(result);
    }
    if (m_pSession)
        m_pSession->Disconnect();
    // The host is detached before the reset, so it holds no pointer to a destroyed session.
    m_Host.Attach(nullptr, false);
    m_pSession.reset();
}

} // namespace

void ReadCollectLine(CollectShared& shared, const CollectLine& line)
{
    CLineReader reader(shared, line);
    reader.Run();
}
