#pragma once
// The fields of one line of the CSV files kvelmar-batch writes (quoted fields, "" for a
// quote inside one).

#include <string>
#include <vector>

inline std::vector<std::string> SplitCsvLine(const std::string& strLine)
{
    std::vector<std::string> fields(1);
    bool bQuoted = false;
    for (size_t i = 0; i < strLine.size(); ++i)
    {
        const char ch = strLine[i];
        if (bQuoted && ch == '"' && i + 1 < strLine.size() && strLine[i + 1] == '"')
            fields.back() += strLine[++i];
        else if (ch == '"')
            bQuoted = !bQuoted;
        else if (ch == ',' && !bQuoted)
            fields.emplace_back();
        else
            fields.back() += ch;
    }
    return fields;
}
