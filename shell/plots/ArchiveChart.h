#pragma once
// The chart of an archive plot: standard and working volume as bars on the volume axis;
// daily plots add temperature and pressure as lines on axes of their own, broken where a
// value is missing, and mark the days that carry a diagnostic situation (its name shows
// when the pointer rests on the mark).

#include <QString>

#include "reports/ArchivePlot.h"

class QChart;

// The chart's title line.
QString ArchivePlotTitle(const ArchivePlotData& data, bool bFromHistory);
// A new chart (the caller owns it).
QChart* MakeArchiveChart(const ArchivePlotData& data, bool bFromHistory);
