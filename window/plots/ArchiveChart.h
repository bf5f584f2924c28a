#pragma once
// The chart of an archive plot: standard and working volume on the volume axis, as bars
// up to two months of dates and as lines beyond; daily plots add temperature and pressure
// as lines on axes of their own. Lines break where a value is missing, and a value with
// no neighbour shows as a dot. Days that carry a diagnostic situation are marked (its
// name shows when the pointer rests on the mark).

#include <QString>

#include "reports/ArchivePlot.h"

class QChart;

// The chart's title line.
QString ArchivePlotTitle(const ArchivePlotData& data, bool bFromHistory);
// A new chart (the caller owns it).
QChart* MakeArchiveChart(const ArchivePlotData& data, bool bFromHistory);
