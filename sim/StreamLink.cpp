/*
 * Holds a line's outgoing bytes as a queue of timed chunks and writes them out when they are due.
 * Queue appends a chunk and keeps a running byte count against kMaxQueued. Flush writes chunks
 * strictly in queue order, resumes a partly written chunk from nDone after the peer blocks, and
 * stops after a chunk marked to end the connection.
 */
#include "sim/StreamLink.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

CStreamLink::CStreamLink(int nFd, std::string strName, bool bTcp, std::unique_ptr<CModemModel> pModem)
    : m_nFd(nFd), m_strName(std::move(strName)), m_bTcp(bTcp), m_pModem(std::move(pModem))
{
}

CStreamLink::~CStreamLink()
{
    if (m_nFd >= 0)
        ::close(m_nFd);
}

// An empty chunk is kept only when it carries the drop mark. A chunk that would pass the limit is
// refused whole and sets the overflow flag.
void CStreamLink::Queue(int64_t nDueUs, const uint8_t* p, size_t n, bool bDropAfter)
{
    if (n == 0 && !bDropAfter)
        return;
    if (m_nQueued + n > kMaxQueued)
    {
        m_bOverflow = true;
        return;
    }
    m_nQueued += n;
    m_Out.push_back(Chunk{nDueUs, std::vector<uint8_t>(p, p + n), 0, bDropAfter});
}

int64_t CStreamLink::NextDue() const
{
    return m_Out.empty() ? 0 : m_Out.front().nDueUs;
}

// Stops at the first front chunk not yet due, even if later chunks are due already.
bool CStreamLink::Flush(int64_t nNowUs, bool& bDrop)
{
    bDrop = false;
    m_bBlocked = false;
    // An overflowed TCP link is reported gone before anything is written.
    if (m_bOverflow && m_bTcp)
        return false;
    while (!m_Out.empty() && m_Out.front().nDueUs <= nNowUs)
    {
        Chunk& chunk = m_Out.front();
        while (chunk.nDone < chunk.bytes.size())
        {
            const size_t nLeft = chunk.bytes.size() - chunk.nDone;
            const ssize_t n = m_bTcp ? ::send(m_nFd, chunk.bytes.data() + chunk.nDone, nLeft, MSG_NOSIGNAL)
                                     : ::write(m_nFd, chunk.bytes.data() + chunk.nDone, nLeft);
            if (n > 0)
            {
                chunk.nDone += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            {
                m_bBlocked = true;
                return true;
            }
            // A write of zero bytes, or any other error, counts as the peer having gone.
            return false;
        }
        const bool bDropAfter = chunk.bDropAfter;
        // The byte count is released only once the whole chunk has gone out.
        m_nQueued -= chunk.bytes.size();
        m_Out.pop_front();
        if (bDropAfter)
        {
            bDrop = true;
            return true;
        }
    }
    return true;
}
