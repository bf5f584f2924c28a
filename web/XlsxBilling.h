#pragma once
// The month's billing sheet as .xlsx: one row per device, one column per day (Vс, m3,
// as numbers), the total and the number of missing days; a missing day is the text "нет", never a zero.

#include <string>
#include <vector>

#include "web/WebData.h"

bool WriteBillingXlsx(const std::string& strPath, int nYear, int nMonth, const std::vector<BillingRow>& rows,
                      std::string& strError);
