#pragma once
// Helpers of the report and node base tests: a recording host whose report, file
// and node base dialogs answer from a script, and a temporary directory that is
// also the program directory while it lives.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "nodes/NodeList.h"
#include "platform/ProgramDir.h"
#include "tests/support/RecordingHost.h"
#include "tests/support/TempDir.h"

class CReportTestHost : public CRecordingHost
{
public:
    bool RunArchiveReportDlg(ArchiveReportDlgData& data) override
    {
        ++m_nArchiveDlgRuns;
        m_LastArchiveDlg = data;
        return m_fnArchiveDlg && m_fnArchiveDlg(data);
    }
    bool RunFileDlg(FileDlgData& data) override
    {
        m_LastFileDlg = data;
        return m_fnFileDlg && m_fnFileDlg(data);
    }
    bool RunNodeBaseDlg(CNodeList& list) override
    {
        ++m_nNodeDlgRuns;
        return m_fnNodeDlg && m_fnNodeDlg(list);
    }

    std::function<bool(ArchiveReportDlgData&)> m_fnArchiveDlg;
    std::function<bool(FileDlgData&)> m_fnFileDlg;
    std::function<bool(CNodeList&)> m_fnNodeDlg;
    ArchiveReportDlgData m_LastArchiveDlg;
    FileDlgData m_LastFileDlg;
    int m_nArchiveDlgRuns = 0;
    int m_nNodeDlgRuns = 0;
};

// A fresh directory under the build's temporary area; g_strProgramDir points at it.
class CTempProgramDir
{
public:
    CTempProgramDir()
    {
        m_strOldProgramDir = g_strProgramDir;
        g_strProgramDir = m_Dir.Path();
    }
    ~CTempProgramDir() { g_strProgramDir = m_strOldProgramDir; }
    const std::string& Dir() const { return m_Dir.Path(); }
    std::string Path(const std::string& strName) const { return m_Dir.Path() + "/" + strName; }

private:
    CTempDir m_Dir{"kvelmar-rpt"};
    std::string m_strOldProgramDir;
};

inline std::string ReadBytes(const std::string& strPath)
{
    std::ifstream file(strPath, std::ios::binary);
    std::ostringstream buffer;
    buffer << file.rdbuf();
    return buffer.str();
}

inline void WriteBytes(const std::string& strPath, const std::string& strBytes)
{
    std::ofstream file(strPath, std::ios::binary | std::ios::trunc);
    file << strBytes;
}

// Settings for runs against the simulator: two attempts with no pause between them and a
// fixed wait of nReplyMs for a reply, so that a silent device fails soon.
inline std::string QuickLinkSettings(int nReplyMs = 400)
{
    return "[Settings]\nCommPort\\NumOfTry=2\nCommPort\\ErrTimeout=0\n"
           "CommPort\\UseCalcHwTout=0\nCommPort\\HardwareTout=" +
           std::to_string(nReplyMs) + "\n";
}

struct BatchResult
{
    int nStatus = -1;
    std::string strOut;
    std::string strErr;
};

// Runs the built kvelmar-batch with its settings in strConfig and these arguments; its
// output goes through files in dir.
inline BatchResult RunBatchProgram(const std::string& strConfig, const CTempProgramDir& dir,
                                   const std::vector<std::string>& args)
{
    auto quote = [](const std::string& strArg) {
        std::string strOut = "'";
        for (char ch : strArg)
            strOut += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
        return strOut + "'";
    };
    std::string strCommand =
        "KVELMAR_CONFIG=" + quote(strConfig) + " " + quote(std::string(KVELMAR_BIN_DIR) + "/kvelmar-batch");
    for (const auto& strArg : args)
        strCommand += " " + quote(strArg);
    strCommand += " >" + quote(dir.Path("stdout")) + " 2>" + quote(dir.Path("stderr"));
    const int nRaw = std::system(strCommand.c_str());
    BatchResult result;
    result.nStatus = WIFEXITED(nRaw) ? WEXITSTATUS(nRaw) : -1;
    result.strOut = ReadBytes(dir.Path("stdout"));
    result.strErr = ReadBytes(dir.Path("stderr"));
    return result;
}
