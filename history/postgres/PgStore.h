#pragma once
// The history on a PostgreSQL server, shared by many collectors.

#include <memory>
#include <string>

#include "history/HistoryStore.h"

// strUrl: "postgresql://user@host/db?..." as libpq takes it; null with the reason in
// strError (the password, if the URL holds one, is never repeated there).
std::unique_ptr<IHistoryStore> OpenPgStore(const std::string& strUrl, std::string& strError);

// The URL with its password replaced by "***", for messages.
std::string MaskedUrl(const std::string& strUrl);
