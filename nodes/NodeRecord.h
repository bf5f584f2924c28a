#pragma once
// One metering node in memory: its record and its devices, held by value.

#include <string>
#include <vector>

#include "nodes/NodeRecords.h"

class CNodeRecord
{
public:
    CNodeRecord();
    // Zeroes the node record and removes every device.
    void Clear();

    NodeInfo m_Info;
    std::vector<DeviceInfo> m_Devices;
};

// A 50-byte text field as UTF-8: up to its first zero byte, and never past the field
// even when a damaged file left no zero byte in it.
std::string NodeFieldText(const char (&field)[kNodeTextSize]);
// Stores UTF-8 text as cp1251, cut to 49 bytes, zero-filled to the end of the field.
void SetNodeFieldText(char (&field)[kNodeTextSize], const std::string& strUtf8);
// Decimal value of the field's leading digits (0 when there are none).
int NodeFieldNumber(const char (&field)[kNodeTextSize]);
