#pragma once
// CRC-16 of RTU frames: polynomial 0xA001 (reflected 0x8005), initial 0xFFFF.
// On the wire the low byte goes first.

#include <cstddef>
#include <cstdint>

uint16_t Crc16(const uint8_t* pData, size_t nLength);

// Appends the CRC (low byte first) at pFrame[nLength]; returns nLength + 2.
size_t AppendCrc16(uint8_t* pFrame, size_t nLength);

// True when the last two bytes of the frame are the CRC of the bytes before them.
bool CheckCrc16(const uint8_t* pFrame, size_t nLength);
