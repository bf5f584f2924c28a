#pragma once
// Binding of the transport library: loaded by absolute path only (never through a
// search path, which the environment could point elsewhere), its CreateTransport
// called once; released and unloaded at exit.

#include <string>

#include "platform/MessageHost.h"
#include "platform/Transport.h"

// The library that lies beside the executable: <g_strProgramDir>/Transport.so.
std::string DefaultTransportPath();

// On success hLib, pfnCreate and pTransport are set. On failure the user is told
// (caption "Ошибка", error icon), all three are null and nothing stays loaded.
bool LoadTransportLibrary(const std::string& strPath, IMessageHost& host, void*& hLib, PFN_CreateTransport& pfnCreate,
                          ITransport*& pTransport);

// Release of the transport, then the library is unloaded; all three become null.
void ReleaseTransportLibrary(void*& hLib, PFN_CreateTransport& pfnCreate, ITransport*& pTransport);
