/*
 * Saves a CorrectorImage as a fixed-size data file: a marker block, reserved space, then the raw
 * bytes of the image, with the rest zero-filled.
 */
#include "sim/ImageFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "device/DataFileLayout.h"
#include "platform/Cp1251.h"
#include "platform/FileUtil.h"

bool WriteImageFile(const std::string& strPath, const CorrectorImage& image, std::string& strError)
{
    std::vector<char> bytes(kDataFileSize, 0);
    const std::string strMarker = Utf8ToCp1251(kDataFileMarker);
    // The marker is converted to CP1251 and cut to the marker block.
    std::memcpy(bytes.data(), strMarker.data(), std::min<size_t>(strMarker.size(), kDataFileMarkerBlock));
    std::memcpy(bytes.data() + kDataFileMarkerBlock + kDataFileReserved, &image, sizeof(image));
    FILE* pFile = std::fopen(strPath.c_str(), "wb");
    if (pFile == nullptr)
    {
        strError = "cannot write " + strPath + ": " + SystemErrorText(errno);
        return false;
    }
    const bool bOk = std::fwrite(bytes.data(), 1, bytes.size(), pFile) == bytes.size();
    // fclose is checked as well, because buffered bytes may only fail to reach the disk when the
    // file is closed.
    if (std::fclose(pFile) != 0 || !bOk)
    {
        strError = "cannot write " + strPath + ": " + SystemErrorText(errno);
        return false;
    }
    return true;
}
