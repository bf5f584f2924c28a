#include "history/History.h"
#include "history/HistoryTexts.h"
#include "history/StoredHistory.h"
#include "history/postgres/PgStore.h"
#include "history/sqlite/SqliteStore.h"

namespace {

bool IsServerLocation(const std::string& strLocation)
{
    return strLocation.rfind("postgresql://", 0) == 0 || strLocation.rfind("postgres://", 0) == 0;
}

} // namespace

std::unique_ptr<IHistory> OpenHistory(const std::string& strLocation, std::string& strError)
{
    if (strLocation.empty())
    {
        strError = hist::kEmptyLocation;
        return nullptr;
    }
    std::unique_ptr<IHistoryStore> pStore =
        IsServerLocation(strLocation) ? OpenPgStore(strLocation, strError) : OpenSqliteStore(strLocation, strError);
    if (!pStore)
        return nullptr;
    return std::make_unique<CStoredHistory>(std::move(pStore));
}

std::string ShownHistoryLocation(const std::string& strLocation)
{
    return IsServerLocation(strLocation) ? MaskedUrl(strLocation) : strLocation;
}
