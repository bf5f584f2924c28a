/*
 * Binds the transport library to the link: loading first releases any earlier binding, then hands
 * the created transport to the Modbus layer, which releasing later takes back.
 */
#include "link/CorrectorLink.h"
#include "link/TransportBinding.h"

bool CCorrectorLink::LoadTransport(const std::string& strPath)
{
    // A second binding replaces the first rather than leaking it.
    ReleaseTransport();
    ITransport* pTransport = nullptr;
    const bool bLoaded = LoadTransportLibrary(strPath.empty() ? DefaultTransportPath() : strPath, m_Host,
                                              m_hTransportLib, m_pfnCreateTransport, pTransport);
    // Done even when loading fails, so the layer holds whatever the loader left, null if never
    // set.
    m_Modbus.SetTransport(pTransport);
    return bLoaded;
}

void CCorrectorLink::ReleaseTransport()
{
    ITransport* pTransport = m_Modbus.Transport();
    ReleaseTransportLibrary(m_hTransportLib, m_pfnCreateTransport, pTransport);
    m_Modbus.SetTransport(pTransport);
}
