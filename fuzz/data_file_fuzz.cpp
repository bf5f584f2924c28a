// Data files: a file opened from disk, then a report the program can build from the
// image it holds (an archive range as the report dialog first offers it, or current
// values; the input picks which) and the page around it.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "device/ArchiveRing.h"
#include "fuzz/FuzzCheck.h"
#include "platform/Cp1251.h"
#include "reports/ArchiveReport.h"
#include "reports/CurrentReport.h"
#include "reports/DataFile.h"
#include "reports/ReportPage.h"
#include "reports/ReportTexts.h"

namespace {

// One scratch file per process, removed at exit.
const std::string& ScratchPath()
{
    static const std::string strPath = [] {
        // In memory where there is a tmpfs: a file on disk written again at every input
        // is flushed at every close, which takes most of an input's time.
        const char* pszDir = std::getenv("TMPDIR");
        if (pszDir == nullptr || *pszDir == '\0')
            pszDir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string strTemplate = std::string(pszDir) + "/kvelmar-fuzz-XXXXXX";
        const int fd = mkstemp(strTemplate.data());
        FUZZ_CHECK(fd >= 0);
        close(fd);
        static std::string strRemove;
        strRemove = strTemplate;
        std::atexit([] { unlink(strRemove.c_str()); });
        return strTemplate;
    }();
    return strPath;
}

// The local zone is read once. With TZ unset, the C library looks at /etc/localtime
// again at every mktime and localtime, which the report's date steps call for every
// row: that took most of an input's time. The zone stays the same file.
void ReadZoneOnce()
{
    static const bool bRead = [] {
        if (std::getenv("TZ") == nullptr)
            setenv("TZ", ":/etc/localtime", 0);
        tzset();
        return true;
    }();
    (void)bRead;
}

bool MarkerInFront(const uint8_t* pData, size_t nSize)
{
    // The marker counts only inside the first block, before any zero byte there.
    const std::string strMarker = Utf8ToCp1251(rpt::kDataMarker);
    const std::string strBlock(reinterpret_cast<const char*>(pData), std::min<size_t>(nSize, kDataFileMarkerBlock));
    return strBlock.substr(0, strBlock.find('\0')).find(strMarker) != std::string::npos;
}

// A report's range as the dialog offers it, cut to a few rows: the rows of a longer
// range are the same code over and over (a month's or a year's end is reached by a
// first date near it), and a range of years from a damaged file would hold the fuzzer
// to a few inputs a second.
DeviceStamp ShortLast(int nType, const DeviceStamp& first, const DeviceStamp& last)
{
    constexpr int kSteps = 3;
    DeviceStamp end = first;
    for (int i = 0; i < kSteps && !(end.Day == last.Day && end.Month == last.Month && end.Year == last.Year); ++i)
        StepStamp(end, nType == rtMonthly ? 1 : 0);
    return StampNotAfter(last, end) ? last : end;
}

// One report built from the image and composed into a page: nReport picks daily,
// monthly, events or current values. Each input builds one (every one of them each time
// would hold the fuzzer to a couple of hundred inputs a second); bService: the eight
// service columns (they only change the rows' width).
void BuildReport(CorrectorImage& image, bool bService, int nReport)
{
    image.m_bReportRangesSet = 0;
    std::string strBody;
    if (nReport == 3)
    {
        BuildCurrentValuesBody(image, strBody);
        FUZZ_CHECK(!strBody.empty());
        ComposeReportPage(strBody, false, rpt::kScale);
        return;
    }
    const int nType = rtDaily + nReport;
    const ArchiveExtent& range = image.m_Extents[nType];
    const DeviceStamp first = range.First.Stamp;
    const DeviceStamp last = ShortLast(nType, first, range.Last.Stamp);
    FUZZ_CHECK(BuildArchiveReportBody(image, nType, first, last, bService, strBody));
    FUZZ_CHECK(!strBody.empty());
    const std::string strPage = ComposeReportPage(strBody, bService, rpt::kScale);
    FUZZ_CHECK(strPage.size() > strBody.size() / 2);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    ReadZoneOnce();
    const std::string& strPath = ScratchPath();
    {
        std::FILE* pFile = std::fopen(strPath.c_str(), "wb");
        FUZZ_CHECK(pFile != nullptr);
        FUZZ_CHECK(std::fwrite(pData, 1, nSize, pFile) == nSize);
        FUZZ_CHECK(std::fclose(pFile) == 0);
    }
    auto pImage = std::make_unique<CorrectorImage>();
    std::memset(pImage.get(), 0xA5, sizeof(CorrectorImage));
    const auto pBefore = std::make_unique<CorrectorImage>(*pImage);
    CFuzzHost host;
    const bool bRead = ReadDataFileFrom(host, strPath, *pImage);

    const bool bWellFormed = MarkerInFront(pData, nSize) && nSize >= static_cast<size_t>(kDataFileSize);
    FUZZ_CHECK(bRead == bWellFormed);
    if (!bRead)
    {
        // Refused with a reason, the image untouched.
        FUZZ_CHECK(host.m_nMessages == 1);
        FUZZ_CHECK(std::memcmp(pImage.get(), pBefore.get(), sizeof(CorrectorImage)) == 0);
        return 0;
    }
    FUZZ_CHECK(host.m_nMessages == 0);
    FUZZ_CHECK(std::memcmp(pImage.get(), pData + kDataFileMarkerBlock + kDataFileReserved, sizeof(CorrectorImage)) ==
               0);
    // The first reserved byte (ignored by the program) picks the service columns and the
    // report.
    const bool bService = (pData[kDataFileMarkerBlock] & 1) != 0;
    const int nReport = (pData[kDataFileMarkerBlock] >> 1) & 3;
    BuildReport(*pImage, bService, nReport);
    // The extents the program would compute afresh lead to reports as well, where they
    // differ from the file's.
    ArchiveExtent extents[3];
    std::memcpy(extents, pImage->m_Extents, sizeof(extents));
    ComputeExtents(*pImage);
    if (std::memcmp(extents, pImage->m_Extents, sizeof(extents)) != 0)
        BuildReport(*pImage, bService, nReport);
    return 0;
}
