#pragma once
// The embedded history: one SQLite file.

#include <memory>
#include <string>

#include "history/HistoryStore.h"

// Opens or creates the file; null with the reason in strError.
std::unique_ptr<IHistoryStore> OpenSqliteStore(const std::string& strPath, std::string& strError);
