#pragma once
// Per-user settings file shared with the Qt window: the layout QSettings uses for its
// INI/native format on Linux, so both sides read and write the same values.
//   file:  $KVELMAR_CONFIG, else ${XDG_CONFIG_HOME:-$HOME/.config}/Tervan/<name>.conf
//   "Settings/CommPort/Device1" -> [Settings] CommPort\Device1=<value>
// Values are UTF-8. The file is read once on construction and written back (temporary
// file + rename) on every Write, merged with what is on disk at that moment, so
// another process writing other values loses nothing. Lines we do not understand are
// kept as they are. Transport.so compiles this file in, so it needs no more of the
// platform layer than the codec and ProfileValue.

#include <mutex>
#include <string>
#include <vector>

#include "platform/Profile.h"

class CIniProfile : public IProfile
{
public:
    // strPath empty: the per-user file of strName as above.
    explicit CIniProfile(const std::string& strName = "Kvelmar", const std::string& strPath = {});

    static std::string DefaultPath(const std::string& strName);
    const std::string& Path() const { return m_strPath; }

    int GetInt(const std::string& strSection, const std::string& strName, int nDefault) override;
    std::string GetString(const std::string& strSection, const std::string& strName,
                          const std::string& strDefault) override;
    // False when the file could not be written; the value is kept in memory anyway.
    bool WriteInt(const std::string& strSection, const std::string& strName, int nValue) override;
    bool WriteString(const std::string& strSection, const std::string& strName, const std::string& strValue) override;

private:
    friend class CIniProfileFuzzPeer; // the file parser's fuzz target

    struct Line
    {
        std::string strRaw;   // as read or as we wrote it
        std::string strKey;   // full key "Group/Sub/Name"; empty for other lines
        std::string strValue; // unescaped value of a key line
    };
    struct Section
    {
        std::string strGroup;    // unescaped group name; empty before the first header
        std::vector<Line> lines; // the header line (if any) first
    };

    static std::vector<Section> Parse(const std::string& strText);
    static std::string Serialize(const std::vector<Section>& sections);
    static void Set(std::vector<Section>& sections, const std::string& strKey, const std::string& strValue);
    static const Line* Find(const std::vector<Section>& sections, const std::string& strKey);
    bool Write(const std::string& strKey, const std::string& strValue);
    bool SaveFile(const std::string& strText);

    std::mutex m_Lock;
    std::string m_strPath;
    std::vector<Section> m_Sections;
};
