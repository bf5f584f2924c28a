/*
 * Computes a table-driven CRC-16. MakeTable builds, at compile time, the remainder of each byte
 * value shifted through the reflected polynomial, and Crc16 folds in each data byte with one
 * lookup. AppendCrc16 and CheckCrc16 place and compare the result low byte first.
 */
#include "platform/Crc16.h"

#include <array>

namespace {

constexpr std::array<uint16_t, 256> MakeTable()
{
    std::array<uint16_t, 256> table{};
    for (unsigned n = 0; n < 256; ++n)
    {
        uint16_t crc = static_cast<uint16_t>(n);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
        table[n] = crc;
    }
    return table;
}

constexpr auto kTable = MakeTable();

} // namespace

uint16_t Crc16(const uint8_t* pData, size_t nLength)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < nLength; ++i)
        crc = static_cast<uint16_t>((crc >> 8) ^ kTable[(crc ^ pData[i]) & 0xFF]);
    return crc;
}

size_t AppendCrc16(uint8_t* pFrame, size_t nLength)
{
    const uint16_t crc = Crc16(pFrame, nLength);
    // pFrame needs two free bytes past nLength.
    pFrame[nLength] = static_cast<uint8_t>(crc & 0xFF);
    pFrame[nLength + 1] = static_cast<uint8_t>(crc >> 8);
    return nLength + 2;
}

bool CheckCrc16(const uint8_t* pFrame, size_t nLength)
{
    // A frame needs at least one data byte plus the two CRC bytes; a shorter one fails.
    if (nLength < 3)
        return false;
    const uint16_t crc = Crc16(pFrame, nLength - 2);
    return pFrame[nLength - 2] == (crc & 0xFF) && pFrame[nLength - 1] == (crc >> 8);
}
