/*
 * Writes and reads data files. A file is a buffer of kDataFileSize bytes: the cp1251 marker at
 * offset 0, the raw image bytes at kDataFileMarkerBlock + kDataFileReserved, and zeros everywhere
 * else. Reading checks the marker, then the length, and only then copies the image out, so a
 * failure leaves the caller's image untouched.
 */
#include "reports/DataFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/Cp1251.h"
#include "platform/FileUtil.h"
#include "platform/FormatText.h"
#include "reports/ReportTexts.h"

namespace {

// Lets unique_ptr close the file on every return path.
struct FileCloser
{
    void operator()(std::FILE* pFile) const { std::fclose(pFile); }
};

} // namespace

std::string DataFileBytes(const CorrectorImage& image)
{
    std::string strBytes(kDataFileSize, '\0');
    const std::string strMarker = Utf8ToCp1251(rpt::kDataMarker);
    std::memcpy(strBytes.data(), strMarker.data(), strMarker.size());
    std::memcpy(strBytes.data() + kDataFileMarkerBlock + kDataFileReserved, &image, sizeof(image));
    return strBytes;
}

bool WriteDataFileTo(IMessageHost& host, const std::string& strPath, const CorrectorImage& image)
{
    return WriteTextFile(host, strPath, DataFileBytes(image));
}

bool ReadDataFileFrom(IMessageHost& host, const std::string& strPath, CorrectorImage& image)
{
    std::unique_ptr<std::FILE, FileCloser> pFile(std::fopen(strPath.c_str(), "rb"));
    if (!pFile)
    {
        ShowSystemError(host, errno);
        return false;
    }
    // Everything after the image is ignored.
    std::string strBytes(kDataFileSize, '\0');
    const size_t nRead = std::fread(strBytes.data(), 1, strBytes.size(), pFile.get());
    if (std::ferror(pFile.get()))
    {
        // fread need not set errno, so a read error with errno 0 is reported as EIO.
        ShowSystemError(host, errno ? errno : EIO);
        return false;
    }
    pFile.reset();

    // One extra zero byte ends the block for strstr. A zero byte before the marker also ends the
    // search, so the marker must come before any zero in the block.
    char szBlock[kDataFileMarkerBlock + 1] = {};
    std::memcpy(szBlock, strBytes.data(), std::min<size_t>(nRead, kDataFileMarkerBlock));
    if (!std::strstr(szBlock, Utf8ToCp1251(rpt::kDataMarker).c_str()))
    {
        host.MessageBox(FormatText(rpt::kBadFormat, strPath.c_str()), rpt::kCaptionError, MsgIcon::Error);
        return false;
    }
    // A short file would leave part of the image undefined: refuse it whole.
    if (nRead < static_cast<size_t>(kDataFileSize))
    {
        host.MessageBox(FormatText(rpt::kShortDataFile, strPath.c_str(), static_cast<long long>(nRead), kDataFileSize),
                        rpt::kCaptionError, MsgIcon::Error);
        return false;
    }
    std::memcpy(&image, strBytes.data() + kDataFileMarkerBlock + kDataFileReserved, sizeof(image));
    return true;
}

std::string ForceExtension(const std::string& strPath, const std::string& strExt)
{
    // Only '/' counts as a separator. With ".tbf", /d/a.tbf.tbf becomes /d/a.tbf, and /d/x.xls
    // becomes /d/x.xls.tbf.
    const size_t nSep = strPath.rfind('/');
    if (nSep == std::string::npos)
        return strPath;
    std::string strName = strPath.substr(nSep + 1);
    if (!strExt.empty())
        for (size_t nPos = strName.find(strExt); nPos != std::string::npos; nPos = strName.find(strExt, nPos))
            strName.erase(nPos, strExt.size());
    return strPath.substr(0, nSep + 1) + strName + strExt;
}
