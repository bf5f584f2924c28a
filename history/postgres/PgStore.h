#pragma once
// The history on a PostgreSQL server, shared by many collectors.

#include <memory>
#include <string>

#include "history/HistoryStore.h"

// strUrl: "postgresql://user@host/db?..." as libpq takes it; bReadOnly: every
// transaction read-only, nothing created. Null with the reason in strError (the
// password, if the URL holds one, is never repeated there).
std::unique_ptr<IHistoryStore> OpenPgStore(const std::string& strUrl, bool bReadOnly, std::string& strError);
