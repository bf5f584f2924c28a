/*
 * Both structs are laid out byte for byte as the file stores them; pack(1) removes the padding the
 * compiler would otherwise put before the 32-bit fields.
 */
#pragma once
// Records of NodeBase.dat: fixed 50-byte cp1251 text fields, zero-terminated,
// 32-bit little-endian integers, no gaps.

#include <cstddef>
#include <cstdint>

#include "device/DeviceRecords.h"

constexpr int kNodeTextSize = 50;

#pragma pack(push, 1)

struct NodeInfo
{
    char szName[kNodeTextSize];
    char szConnType[kNodeTextSize];
    char szPhone[kNodeTextSize];
    char szNote[kNodeTextSize];
    int32_t nReserved;
    int32_t bChosen;
};

struct DeviceInfo
{
    char szName[kNodeTextSize];
    char szNetNumber[kNodeTextSize];
    char szIpAddress[kNodeTextSize];
    char szPort[kNodeTextSize];
    char szNote[kNodeTextSize];
    int32_t bChosen;
};

#pragma pack(pop)

// These checks pin the layout: 4 × 50 + 4 + 4 = 208 bytes for a node, and 5 × 50 + 4 = 254 for a
// device.
static_assert(sizeof(NodeInfo) == 208);
static_assert(offsetof(NodeInfo, nReserved) == 200);
static_assert(offsetof(NodeInfo, bChosen) == 204);
static_assert(sizeof(DeviceInfo) == 254);
static_assert(offsetof(DeviceInfo, bChosen) == 250);
