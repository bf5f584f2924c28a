#include "link/CorrectorLink.h"
#include "link/TransportBinding.h"

bool CCorrectorLink::LoadTransport(const std::string& strPath)
{
    // A second binding replaces the first rather than leaking it.
    ReleaseTransport();
    return LoadTransportLibrary(strPath.empty() ? DefaultTransportPath() : strPath, m_Host, m_hTransportLib,
                                m_pfnCreateTransport, m_pTransport);
}

void CCorrectorLink::ReleaseTransport()
{
    ReleaseTransportLibrary(m_hTransportLib, m_pfnCreateTransport, m_pTransport);
}
