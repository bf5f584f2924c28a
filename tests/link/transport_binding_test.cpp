#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "link/CorrectorLink.h"
#include "link/TransportBinding.h"
#include "platform/Profile.h"
#include "platform/ProgramDir.h"
#include "tests/support/RecordingHost.h"

namespace {

const std::string kStandinDir = KVELMAR_STANDIN_DIR;

std::string Standin(const char* pszKind)
{
    return kStandinDir + "/standin_transport_" + pszKind + ".so";
}

bool IsLoaded(const std::string& strPath)
{
    void* h = dlopen(strPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h != nullptr)
        dlclose(h);
    return h != nullptr;
}

struct Binding
{
    void* hLib = reinterpret_cast<void*>(1); // garbage in: must come out clean
    PFN_CreateTransport pfnCreate = nullptr;
    ITransport* pTransport = nullptr;
};

} // namespace

TEST(TransportBinding, LoadsByAbsolutePathThenReleasesAndUnloads)
{
    const std::string strPath = Standin("good");
    // Our own reference keeps the library mapped so its counters can be read afterwards.
    void* hOwn = dlopen(strPath.c_str(), RTLD_NOW);
    ASSERT_NE(hOwn, nullptr) << dlerror();
    const int* pnCounters = static_cast<const int*>(dlsym(hOwn, "g_anStandinCounters"));
    ASSERT_NE(pnCounters, nullptr);

    CRecordingHost host;
    Binding b;
    ASSERT_TRUE(LoadTransportLibrary(strPath, host, b.hLib, b.pfnCreate, b.pTransport));
    EXPECT_NE(b.hLib, nullptr);
    EXPECT_NE(b.pfnCreate, nullptr);
    ASSERT_NE(b.pTransport, nullptr);
    EXPECT_EQ(pnCounters[0], 1);
    EXPECT_TRUE(host.Messages().empty());

    ReleaseTransportLibrary(b.hLib, b.pfnCreate, b.pTransport);
    EXPECT_EQ(pnCounters[1], 1);
    EXPECT_EQ(b.hLib, nullptr);
    EXPECT_EQ(b.pfnCreate, nullptr);
    EXPECT_EQ(b.pTransport, nullptr);
    dlclose(hOwn);
    // The binding's reference is gone too: nothing keeps the library mapped.
    EXPECT_FALSE(IsLoaded(strPath));

    // Alone: Release runs before the unload (else it would run unmapped code).
    ASSERT_TRUE(LoadTransportLibrary(strPath, host, b.hLib, b.pfnCreate, b.pTransport));
    ReleaseTransportLibrary(b.hLib, b.pfnCreate, b.pTransport);
    EXPECT_FALSE(IsLoaded(strPath));
    ReleaseTransportLibrary(b.hLib, b.pfnCreate, b.pTransport); // twice is harmless
}

TEST(TransportBinding, EachFailureHasItsMessageAndLeavesNothingLoaded)
{
    ASSERT_EQ(chdir(kStandinDir.c_str()), 0);
    struct Case
    {
        std::string strPath;
        const char* pszText;
    };
    const Case cases[] = {
        {Standin("no_entry"), "Не была загружена библиотека транспорта!"},
        {Standin("null"), "Ошибка при создании транспорта!"},
        {kStandinDir + "/absent/Transport.so", "Не удалось загрузить библиотеку транспорта!"},
        {"", "Не удалось загрузить библиотеку транспорта!"},
        // Present in the current directory, but never looked for through a search path.
        {"standin_transport_good.so", "Не удалось загрузить библиотеку транспорта!"},
        {"./standin_transport_good.so", "Не удалось загрузить библиотеку транспорта!"},
    };
    for (const Case& c : cases)
    {
        CRecordingHost host;
        Binding b;
        EXPECT_FALSE(LoadTransportLibrary(c.strPath, host, b.hLib, b.pfnCreate, b.pTransport))
            << c.strPath;
        EXPECT_EQ(b.hLib, nullptr) << c.strPath;
        EXPECT_EQ(b.pfnCreate, nullptr) << c.strPath;
        EXPECT_EQ(b.pTransport, nullptr) << c.strPath;
        const auto messages = host.Messages();
        ASSERT_EQ(messages.size(), 1u) << c.strPath;
        EXPECT_EQ(messages[0].strText, c.pszText) << c.strPath;
        EXPECT_EQ(messages[0].strCaption, "Ошибка") << c.strPath;
        EXPECT_EQ(messages[0].icon, MsgIcon::Error) << c.strPath;
    }
    EXPECT_FALSE(IsLoaded(Standin("no_entry")));
    EXPECT_FALSE(IsLoaded(Standin("null")));
    EXPECT_FALSE(IsLoaded(Standin("good")));
}

TEST(TransportBinding, DefaultPathIsBesideTheExecutable)
{
    ASSERT_TRUE(InitProgramDir());
    EXPECT_EQ(g_strProgramDir, KVELMAR_BIN_DIR);
    EXPECT_EQ(DefaultTransportPath(), std::string(KVELMAR_BIN_DIR) + "/Transport.so");
}

TEST(TransportBinding, LinkLoadsOnceAndReleasesOnItsWay)
{
    const std::string strPath = Standin("good");
    void* hOwn = dlopen(strPath.c_str(), RTLD_NOW);
    ASSERT_NE(hOwn, nullptr) << dlerror();
    const int* pnCounters = static_cast<const int*>(dlsym(hOwn, "g_anStandinCounters"));
    ASSERT_NE(pnCounters, nullptr);
    CRecordingHost host;
    CMemoryProfile profile;
    {
        CCorrectorLink link(host, profile);
        ASSERT_TRUE(link.LoadTransport(strPath));
        // Binding again replaces the first transport instead of leaking it.
        ASSERT_TRUE(link.LoadTransport(strPath));
        EXPECT_EQ(pnCounters[0], 2);
        EXPECT_EQ(pnCounters[1], 1);
        EXPECT_NE(link.m_pTransport, nullptr);
        EXPECT_FALSE(link.LoadTransport(Standin("null")));
        EXPECT_EQ(pnCounters[1], 2);
        EXPECT_EQ(link.m_pTransport, nullptr);
        EXPECT_EQ(link.m_hTransportLib, nullptr);
        ASSERT_TRUE(link.LoadTransport(strPath));
    }
    EXPECT_EQ(pnCounters[1], 3); // the link's end released the last one
    dlclose(hOwn);
    EXPECT_FALSE(IsLoaded(strPath));
    EXPECT_EQ(host.Messages().size(), 1u);
}
