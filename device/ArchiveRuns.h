#pragma once
// How the archive reading cuts a stretch of ring slots into requests.
//
// The rings lie contiguously in the register map, so a run of consecutive slots can
// be one request where the corrector allows it. A unit is what one slot-by-slot
// request reads: a daily or monthly record, or a sector of four events.

// Records the next request covers, reading nLeft more records from nSlot of a ring of
// nSlots slots in units of nStep records of nRecordBytes each. Slot by slot it is one
// unit; in runs it is as many whole units as one request carries, never past the last
// slot of the ring (a run that wraps is two requests) and never more units than
// the records left need.
int ArchiveRequestRecords(int nSlots, int nStep, int nRecordBytes, int nSlot, int nLeft, bool bRuns);
