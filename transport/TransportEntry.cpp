// The library's one export: the program finds it with dlsym and calls it once.

#include <new>

#include "transport/ChannelTransport.h"

extern "C" __attribute__((visibility("default"))) ITransport* CreateTransport()
{
    return new (std::nothrow) CChannelTransport();
}
