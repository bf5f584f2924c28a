/*
 * Converts between the fixed cp1251 fields of the records and the program's UTF-8 strings, and
 * resets a node to an all-zero record.
 */
#include "nodes/NodeRecord.h"

#include <algorithm>
#include <cstring>

#include "platform/Cp1251.h"

CNodeRecord::CNodeRecord()
{
    Clear();
}

void CNodeRecord::Clear()
{
    std::memset(&m_Info, 0, sizeof(m_Info));
    m_Devices.clear();
}

std::string NodeFieldText(const char (&field)[kNodeTextSize])
{
    return Cp1251ToUtf8(std::string_view(field, strnlen(field, kNodeTextSize)));
}

void SetNodeFieldText(char (&field)[kNodeTextSize], const std::string& strUtf8)
{
    const std::string strText = Utf8ToCp1251(strUtf8);
    std::memset(field, 0, kNodeTextSize);
    // cp1251 has one byte per character, so 49 bytes keep 49 characters. The last byte stays zero
    // as the terminator, and the memset above leaves no old bytes behind a shorter text.
    std::memcpy(field, strText.data(), std::min<size_t>(strText.size(), kNodeTextSize - 1));
}

int NodeFieldNumber(const char (&field)[kNodeTextSize])
{
    int nValue = 0;
    // Stops at the first non-digit. Once the value reaches 100000000, later digits are dropped, so
    // "1234567890" gives 123456789.
    for (int i = 0; i < kNodeTextSize && field[i] >= '0' && field[i] <= '9'; ++i)
        if (nValue < 100000000) // no overflow from a long run of digits
            nValue = nValue * 10 + (field[i] - '0');
    return nValue;
}
