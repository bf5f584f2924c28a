// The private settings copy of a run: made from the user's file, named by $KVELMAR_CONFIG
// while it lives, removed afterwards; copies that killed runs left are removed by the
// next run, copies of live runs are not.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "collector/PrivateConfig.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Sets an environment variable for the life of the object and puts back the old value.
class CScopedEnv
{
public:
    CScopedEnv(const char* pszName, const std::string& strValue) : m_pszName(pszName)
    {
        if (const char* pszOld = std::getenv(pszName))
            m_Old = pszOld;
        ::setenv(pszName, strValue.c_str(), 1);
    }
    ~CScopedEnv()
    {
        if (m_Old)
            ::setenv(m_pszName, m_Old->c_str(), 1);
        else
            ::unsetenv(m_pszName);
    }

private:
    const char* m_pszName;
    std::optional<std::string> m_Old;
};

TEST(PrivateConfig, TheCopyLivesWithTheRunAndLeftoversOfKilledRunsGo)
{
    CTempDir dir("kvelmar-private");
    ASSERT_FALSE(dir.Path().empty());
    CScopedEnv tmp("TMPDIR", dir.Path());
    CScopedEnv config("KVELMAR_CONFIG", "/nonexistent/user.conf");
    const std::string strUser = dir.Path() + "/user.conf";
    std::ofstream(strUser) << "[Settings]\nCommPort\\NumOfTry=2\n";

    // What a killed run leaves: its folder with the copy (and a half-written temporary).
    const std::string strLeft = dir.Path() + "/kvelmar-batch-Ab12Cd";
    fs::create_directory(strLeft);
    std::ofstream(strLeft + "/Kvelmar.conf") << "old";
    std::ofstream(strLeft + "/Kvelmar.conf.x1y2z3") << "half";
    // Not ours by name: kept.
    fs::create_directory(dir.Path() + "/kvelmar-batch-notours");
    fs::create_directory(dir.Path() + "/kvelmar-batchXYZ123");

    std::string strFirstDir;
    {
        CPrivateConfig live;
        std::string strError;
        ASSERT_TRUE(live.Create(strUser, strError)) << strError;
        EXPECT_EQ(std::getenv("KVELMAR_CONFIG"), live.Path());
        EXPECT_EQ(ReadText(live.Path()), ReadText(strUser));
        strFirstDir = fs::path(live.Path()).parent_path().string();
        EXPECT_EQ(fs::path(strFirstDir).parent_path(), fs::path(dir.Path()));
        EXPECT_EQ(fs::status(strFirstDir).permissions() & fs::perms::all, fs::perms::owner_all);
        EXPECT_FALSE(fs::exists(strLeft));
        EXPECT_TRUE(fs::exists(dir.Path() + "/kvelmar-batch-notours"));
        EXPECT_TRUE(fs::exists(dir.Path() + "/kvelmar-batchXYZ123"));

        // A second run while the first lives: the first one's copy stays.
        CPrivateConfig second;
        ASSERT_TRUE(second.Create(strUser, strError)) << strError;
        EXPECT_NE(second.Path(), live.Path());
        EXPECT_TRUE(fs::exists(live.Path()));
    }
    // Both ended: their folders are gone and the variable is as it was.
    EXPECT_FALSE(fs::exists(strFirstDir));
    EXPECT_STREQ(std::getenv("KVELMAR_CONFIG"), "/nonexistent/user.conf");
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"kvelmar-batch-notours", "kvelmar-batchXYZ123", "user.conf"}));
}

} // namespace
