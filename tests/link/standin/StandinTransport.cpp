// Stand-in transport libraries for the binding tests. One source, three builds:
//   STANDIN_GOOD      exports CreateTransport returning an object
//   STANDIN_NO_ENTRY  exports no CreateTransport at all
//   STANDIN_NULL      CreateTransport returns null
// Each exports StandinCounters so a test holding its own reference can see what ran.

#include "platform/Transport.h"

extern "C" {
__attribute__((visibility("default"))) int g_anStandinCounters[2] = {0, 0}; // creates, releases
}

namespace {

class CStandinTransport : public ITransport
{
public:
    int32_t Reserved1() override { return 0; }
    int32_t Reserved2() override { return 0; }
    int32_t Release() override
    {
        ++g_anStandinCounters[1];
        return 0;
    }
    int32_t Open(TransportOpenParams) override { return 0; }
    int32_t Close() override { return 0; }
    int32_t Abort() override { return 0; }
    const char* GetErrorText() override { return ""; }
    int32_t Transact(TransportExchangeParams) override { return 0; }
};

CStandinTransport g_Transport;

} // namespace

#if defined(STANDIN_GOOD) || defined(STANDIN_NULL)
extern "C" __attribute__((visibility("default"))) ITransport* CreateTransport()
{
    ++g_anStandinCounters[0];
#ifdef STANDIN_GOOD
    return &g_Transport;
#else
    return nullptr;
#endif
}
#endif
