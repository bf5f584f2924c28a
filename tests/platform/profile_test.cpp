/*
 * Checks the two settings stores through the same Get/Write calls. The in-memory profile keeps
 * every value as text under a "group/key" name. The file profile writes the INI layout that
 * QSettings reads: the first part of the group becomes the section header and the rest of the
 * group is joined into the key with backslashes. Each file test gets a fresh temporary directory
 * from the fixture and writes through one profile object. It then checks the file both as raw
 * bytes and through a second profile opened on the same path, so a value must survive in the file
 * and not only in the object.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/IniProfile.h"
#include "platform/Profile.h"
#include "tests/support/TempDir.h"

namespace {

std::string ReadAll(const std::string& strPath)
{
    // Binary mode keeps CR LF and every other byte as stored, which the exact layout comparisons
    // depend on.
    std::ifstream file(strPath, std::ios::binary);
    std::ostringstream stream;
    stream << file.rdbuf();
    return stream.str();
}

void WriteAll(const std::string& strPath, const std::string& strText)
{
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before a profile is opened on it.
    std::ofstream(strPath, std::ios::binary) << strText;
}

class IniProfileTest : public ::testing::Test
{
protected:
    // Stops the test before any path built from an empty directory name is used.
    void SetUp() override { ASSERT_FALSE(m_strDir.empty()); }

    CTempDir m_Dir{"kvelmar-profile"};
    // Members are initialised in declaration order, so m_Dir exists before its path is copied here
    // and joined into m_strPath; moving these above m_Dir would read a directory not yet built.
    const std::string m_strDir = m_Dir.Path();
    const std::string m_strPath = m_strDir + "/Kvelmar.conf";
};

} // namespace

TEST(MemoryProfile, DefaultsUntilWrittenAndIntsAsText)
{
    CMemoryProfile profile;
    EXPECT_EQ(profile.GetInt("Settings/CommPort", "NumOfTry", 5), 5);
    EXPECT_FALSE(profile.Has("Settings/CommPort", "NumOfTry"));
    profile.WriteInt("Settings/CommPort", "NumOfTry", -3);
    // The map is read directly: an int is stored as its decimal text under the group and key
    // joined by a slash.
    EXPECT_EQ(profile.m_Values.at("Settings/CommPort/NumOfTry"), "-3");
    EXPECT_EQ(profile.GetInt("Settings/CommPort", "NumOfTry", 5), -3);
    profile.WriteString("Settings/CommPort", "NumOfTry", "abc");
    // Text that is not a number makes GetInt return the default, while GetString below still
    // returns the text.
    EXPECT_EQ(profile.GetInt("Settings/CommPort", "NumOfTry", 5), 5);
    EXPECT_EQ(profile.GetString("Settings/CommPort", "NumOfTry", ""), "abc");
}

TEST_F(IniProfileTest, WritesTheQSettingsLayout)
{
    {
        // The block ends this profile before the raw file is read.
        CIniProfile profile("Kvelmar", m_strPath);
        EXPECT_EQ(profile.GetString("Settings/CommPort", "Device1", "/dev/ttyS0"), "/dev/ttyS0");
        EXPECT_TRUE(profile.WriteString("Settings/CommPort", "Device1", "/dev/ttyUSB0"));
        EXPECT_TRUE(profile.WriteInt("Settings/CommPort", "NumOfTry", 7));
        // A group with a single part puts the key straight under its section, with no backslash
        // prefix.
        EXPECT_TRUE(profile.WriteInt("Settings", "m_LoopElapse4Current", 10));
        // A value with ';', ',', quotes and a backslash must be quoted, with the inner quotes and
        // backslashes escaped; the Cyrillic value goes out as plain UTF-8.
        EXPECT_TRUE(profile.WriteString("Settings/View", "Init", "AT&F; E0, \"x\"\\"));
        EXPECT_TRUE(profile.WriteString("Settings/View", "Name", "Узел №1"));
    }
    // Every key lands under one [Settings] section in write order, with each subgroup folded into
    // the key by a backslash.
    EXPECT_EQ(ReadAll(m_strPath), "[Settings]\n"
                                  "CommPort\\Device1=/dev/ttyUSB0\n"
                                  "CommPort\\NumOfTry=7\n"
                                  "m_LoopElapse4Current=10\n"
                                  "View\\Init=\"AT&F; E0, \\\"x\\\"\\\\\"\n"
                                  "View\\Name=Узел №1\n");

    CIniProfile again("Kvelmar", m_strPath);
    EXPECT_EQ(again.GetString("Settings/CommPort", "Device1", ""), "/dev/ttyUSB0");
    EXPECT_EQ(again.GetInt("Settings/CommPort", "NumOfTry", 5), 7);
    EXPECT_EQ(again.GetInt("Settings", "m_LoopElapse4Current", 0), 10);
    EXPECT_EQ(again.GetString("Settings/View", "Init", ""), "AT&F; E0, \"x\"\\");
    EXPECT_EQ(again.GetString("Settings/View", "Name", ""), "Узел №1");
}

TEST_F(IniProfileTest, ValuesThatNeedEscapingRoundTrip)
{
    // clang-format off
    const std::string values[] = {
        "", " lead", "trail ", "@start", "a=b", "tab\there", "line\r\nnext", "\x01" "7",
        "C:\\path\\file", "ATZ\r\n",
    };
    // clang-format on
    {
        // The values cover the empty string, leading and trailing spaces, a leading '@', '=', a
        // tab, CR LF, a control byte followed by a digit (split into two literals so the 7 is not
        // part of the hex escape), backslashes and a trailing CR LF; each must come back byte for
        // byte.
        CIniProfile profile("Kvelmar", m_strPath);
        for (size_t i = 0; i < std::size(values); ++i)
            ASSERT_TRUE(profile.WriteString("Settings/T", "V" + std::to_string(i), values[i]));
    }
    CIniProfile again("Kvelmar", m_strPath);
    for (size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(again.GetString("Settings/T", "V" + std::to_string(i), "?"), values[i]) << i;
    // One key per line: nothing a value holds may break the line structure.
    const std::string strText = ReadAll(m_strPath);
    // One header line plus one line per value: 1 + 10 = 11 newlines, so no CR or LF inside a value
    // may be written raw.
    EXPECT_EQ(std::count(strText.begin(), strText.end(), '\n'), 1 + std::ssize(values));
}

TEST_F(IniProfileTest, ReadsWhatQSettingsWritesAndKeepsForeignLines)
{
    // A hand-written file with CR LF ends, a comment line, a [General] section, spaces and an
    // inline ';' comment around a value, a line without '=', a percent-encoded key, a quoted
    // value, a byte-array value and an unclosed header.
    WriteAll(m_strPath, "; written by hand\r\n"
                        "[General]\r\n"
                        "Top=1\r\n"
                        "\r\n"
                        "[Settings]\r\n"
                        "CommPort\\Device2 = /dev/pts/7 ; comment\r\n"
                        "this line is not a key\r\n"
                        "CommPort\\Baud%20Rate=\"  19200 \"\r\n"
                        "[Settings\\Window]\r\n"
                        "geometry=@ByteArray(\\x1\\xd9\\xd0\\xcb)\r\n"
                        "[broken\r\n");
    CIniProfile profile("Kvelmar", m_strPath);
    // The spaces around '=' and the trailing '; comment' are dropped from the unquoted value.
    EXPECT_EQ(profile.GetString("Settings/CommPort", "Device2", ""), "/dev/pts/7");
    // The %20 in the stored key decodes to a space, and the quotes keep the value's leading and
    // trailing spaces.
    EXPECT_EQ(profile.GetString("Settings/CommPort", "Baud Rate", ""), "  19200 ");
    // GetInt accepts the space-padded text as 19200.
    EXPECT_EQ(profile.GetInt("Settings/CommPort", "Baud Rate", 0), 19200);
    EXPECT_EQ(profile.GetInt("Settings/Window", "missing", 4), 4);

    // The rewrite turns CR LF into LF and keeps every line it did not change, including lines it
    // cannot parse.
    ASSERT_TRUE(profile.WriteInt("Settings/CommPort", "NumOfTry", 3));
    const std::string strText = ReadAll(m_strPath);
    EXPECT_NE(strText.find("; written by hand\n"), std::string::npos);
    EXPECT_NE(strText.find("this line is not a key\n"), std::string::npos);
    EXPECT_NE(strText.find("geometry=@ByteArray(\\x1\\xd9\\xd0\\xcb)\n"), std::string::npos);
    EXPECT_NE(strText.find("[broken\n"), std::string::npos);
    // A new key of an existing group joins that group's section.
    EXPECT_NE(strText.find("CommPort\\Baud%20Rate=\"  19200 \"\nCommPort\\NumOfTry=3\n"), std::string::npos);
}

TEST_F(IniProfileTest, WriteMergesWhatAnotherProcessWrote)
{
    // Both objects are opened before either one writes; the third object sees both keys, so a
    // write merges with the file as it is now, not as it was when the object was opened.
    CIniProfile first("Kvelmar", m_strPath);
    CIniProfile second("Kvelmar", m_strPath);
    ASSERT_TRUE(first.WriteInt("Settings/CommPort", "NumOfTry", 2));
    ASSERT_TRUE(second.WriteInt("Settings/CommPort", "ErrTimeout", 9));
    CIniProfile third("Kvelmar", m_strPath);
    EXPECT_EQ(third.GetInt("Settings/CommPort", "NumOfTry", 0), 2);
    EXPECT_EQ(third.GetInt("Settings/CommPort", "ErrTimeout", 0), 9);
}

TEST_F(IniProfileTest, PathFollowsEnvironmentAndDirectoriesAreCreated)
{
    const std::string strConfig = m_strDir + "/xdg";
    setenv("XDG_CONFIG_HOME", strConfig.c_str(), 1);
    unsetenv("KVELMAR_CONFIG");
    // With the override variable unset and XDG_CONFIG_HOME absolute, the path is that directory,
    // then a fixed vendor folder, then the program name with .conf.
    EXPECT_EQ(CIniProfile::DefaultPath("Kvelmar"), strConfig + "/Tervan/Kvelmar.conf");
    {
        // The one-argument constructor takes the default path, and its write creates the missing
        // folders under strConfig.
        CIniProfile profile("kvelmar-batch");
        EXPECT_EQ(profile.Path(), strConfig + "/Tervan/kvelmar-batch.conf");
        EXPECT_TRUE(profile.WriteInt("Settings", "X", 1));
    }
    EXPECT_EQ(ReadAll(strConfig + "/Tervan/kvelmar-batch.conf"), "[Settings]\nX=1\n");

    setenv("KVELMAR_CONFIG", m_strPath.c_str(), 1);
    // When KVELMAR_CONFIG is set, it is the path itself and wins over the XDG directory.
    EXPECT_EQ(CIniProfile::DefaultPath("Kvelmar"), m_strPath);
    unsetenv("KVELMAR_CONFIG");
    setenv("XDG_CONFIG_HOME", "relative/dir", 1); // not absolute: ignored
    setenv("HOME", m_strDir.c_str(), 1);
    // With no usable XDG directory, the path falls back to HOME plus .config.
    EXPECT_EQ(CIniProfile::DefaultPath("Kvelmar"), m_strDir + "/.config/Tervan/Kvelmar.conf");
    unsetenv("XDG_CONFIG_HOME");
}

TEST_F(IniProfileTest, UnwritableFileReportsFailureAndKeepsOldFile)
{
    WriteAll(m_strPath, "[Settings]\nA=1\n");
    CIniProfile profile("Kvelmar", m_strPath);
    // The directory becomes read-only after the profile is opened, so the write cannot create
    // anything beside the file.
    chmod(m_strDir.c_str(), 0500);
    const bool bRoot = geteuid() == 0; // root writes anyway
    const bool bWritten = profile.WriteInt("Settings", "B", 2);
    // Permissions are restored before any check, so the temporary directory can still be removed
    // when an expectation fails.
    chmod(m_strDir.c_str(), 0700);
    if (!bRoot)
    {
        EXPECT_FALSE(bWritten);
        EXPECT_EQ(ReadAll(m_strPath), "[Settings]\nA=1\n");
        // The first listed entry must be the settings file itself and not a leftover from the
        // failed write.
        EXPECT_EQ(std::filesystem::directory_iterator(m_strDir)->path().filename(), "Kvelmar.conf");
    }
}
