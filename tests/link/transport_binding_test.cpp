/*
 * Tests the loader that binds a transport library through dlopen. LoadTransportLibrary fills in
 * three outputs (library handle, CreateTransport entry point and the object it returned), and
 * ReleaseTransportLibrary undoes all three. CCorrectorLink keeps one such binding and replaces it
 * on each LoadTransport. The built libraries export g_anStandinCounters (creates, releases).
 * CStandinWatch holds its own dlopen reference so those counters stay readable after the code
 * under test has unloaded the library, and IsLoaded asks whether any reference still maps it.
 * Every failing load must leave all three outputs null and show exactly one error box.
 */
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

// Directory holding the three built libraries; every absolute path in these tests is formed from
// it.
const std::string kStandinDir = KVELMAR_STANDIN_DIR;

std::string Standin(const char* pszKind)
{
    return kStandinDir + "/standin_transport_" + pszKind + ".so";
}

// With RTLD_NOLOAD, dlopen returns a handle only if the library is already mapped, and it adds a
// reference when it does. The dlclose gives that reference back, so the check itself never keeps a
// library loaded.
bool IsLoaded(const std::string& strPath)
{
    void* h = dlopen(strPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h != nullptr)
        dlclose(h);
    return h != nullptr;
}

// Our own reference keeps a stand-in mapped so its counters (creates, releases) can
// be read after the code under test has let it go.
class CStandinWatch
{
public:
    // If dlopen or dlsym fails, m_pnCounters stays null and Ok() is false. Creates() and
    // Releases() dereference it unchecked, so callers assert Ok() first.
    explicit CStandinWatch(const std::string& strPath)
        : m_hLib(dlopen(strPath.c_str(), RTLD_NOW)),
          m_pnCounters(m_hLib ? static_cast<const int*>(dlsym(m_hLib, "g_anStandinCounters")) : nullptr)
    {
    }
    ~CStandinWatch() { Close(); }
    bool Ok() const { return m_pnCounters != nullptr; }
    int Creates() const { return m_pnCounters[0]; }
    int Releases() const { return m_pnCounters[1]; }
    // Resetting the handle lets the destructor run after an explicit Close without a second
    // dlclose on the same reference.
    void Close()
    {
        if (m_hLib != nullptr)
            dlclose(m_hLib);
        m_hLib = nullptr;
    }

private:
    void* m_hLib;
    const int* m_pnCounters;
};

struct Binding
{
    // A non-null value on entry lets each test prove that a failing load writes null back rather
    // than leaving the caller's old value.
    void* hLib = reinterpret_cast<void*>(1); // garbage in: must come out clean
    PFN_CreateTransport pfnCreate = nullptr;
    ITransport* pTransport = nullptr;
};

} // namespace

TEST(TransportBinding, LoadsByAbsolutePathThenReleasesAndUnloads)
{
    const std::string strPath = Standin("good");
    CStandinWatch watch(strPath);
    ASSERT_TRUE(watch.Ok()) << dlerror();

    CRecordingHost host;
    Binding b;
    ASSERT_TRUE(LoadTransportLibrary(strPath, host, b.hLib, b.pfnCreate, b.pTransport));
    EXPECT_NE(b.hLib, nullptr);
    EXPECT_NE(b.pfnCreate, nullptr);
    ASSERT_NE(b.pTransport, nullptr);
    EXPECT_EQ(watch.Creates(), 1);
    EXPECT_TRUE(host.Messages().empty());

    ReleaseTransportLibrary(b.hLib, b.pfnCreate, b.pTransport);
    EXPECT_EQ(watch.Releases(), 1);
    EXPECT_EQ(b.hLib, nullptr);
    EXPECT_EQ(b.pfnCreate, nullptr);
    EXPECT_EQ(b.pTransport, nullptr);
    // Dropping the watch's reference leaves only the binding's count. IsLoaded can then see
    // whether ReleaseTransportLibrary really unloaded the library.
    watch.Close();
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
    // Working from the library directory means the two bare file names below would resolve if the
    // loader used a search path or the current directory, so their failure shows it does not.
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
        // Each case gets a fresh host and Binding, so the single message and the null outputs
        // belong to that path alone.
        EXPECT_FALSE(LoadTransportLibrary(c.strPath, host, b.hLib, b.pfnCreate, b.pTransport)) << c.strPath;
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
    // Checked after all cases: the relative-name cases must not have mapped the good library as a
    // side effect.
    EXPECT_FALSE(IsLoaded(Standin("good")));
}

TEST(TransportBinding, DefaultPathIsBesideTheExecutable)
{
    // InitProgramDir fills g_strProgramDir, and DefaultTransportPath appends "/Transport.so" to
    // it.
    ASSERT_TRUE(InitProgramDir());
    EXPECT_EQ(g_strProgramDir, KVELMAR_BIN_DIR);
    EXPECT_EQ(DefaultTransportPath(), std::string(KVELMAR_BIN_DIR) + "/Transport.so");
}

TEST(TransportBinding, LinkLoadsOnceAndReleasesOnItsWay)
{
    const std::string strPath = Standin("good");
    CStandinWatch watch(strPath);
    ASSERT_TRUE(watch.Ok()) << dlerror();
    CRecordingHost host;
    CMemoryProfile profile;
    {
        CCorrectorLink link(host, profile);
        ASSERT_TRUE(link.LoadTransport(strPath));
        // Binding again replaces the first transport instead of leaking it.
        ASSERT_TRUE(link.LoadTransport(strPath));
        // Two creates and one release: the second LoadTransport released the first object before
        // keeping the new one.
        EXPECT_EQ(watch.Creates(), 2);
        EXPECT_EQ(watch.Releases(), 1);
        EXPECT_TRUE(link.HasTransport());
        // The null library fails to create, yet the good transport bound before is still released
        // (count 2) and its library unloaded. This failure is also the one message the host sees
        // at the end.
        EXPECT_FALSE(link.LoadTransport(Standin("null")));
        EXPECT_EQ(watch.Releases(), 2);
        EXPECT_FALSE(link.HasTransport());
        EXPECT_FALSE(link.IsTransportLibraryLoaded());
        ASSERT_TRUE(link.LoadTransport(strPath));
    }
    // The third object, bound last, is released when the link is destroyed, giving three releases
    // for three creates.
    EXPECT_EQ(watch.Releases(), 3); // the link's end released the last one
    watch.Close();
    EXPECT_FALSE(IsLoaded(strPath));
    EXPECT_EQ(host.Messages().size(), 1u);
}
