#pragma once
// The embedded history: one SQLite file.

#include <memory>
#include <string>

#include "history/HistoryStore.h"

// Opens or creates the file; bReadOnly: opens an existing one for queries only, writing
// nothing. Null with the reason in strError.
std::unique_ptr<IHistoryStore> OpenSqliteStore(const std::string& strPath, bool bReadOnly, std::string& strError);
