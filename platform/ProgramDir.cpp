/*
 * Finds the executable's folder by reading the /proc/self/exe link and keeping what comes before
 * its last slash.
 */
#include "platform/ProgramDir.h"

#include <unistd.h>

#include <vector>

std::string g_strProgramDir;

bool InitProgramDir()
{
    std::vector<char> buffer(4096);
    for (;;)
    {
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return false;
        // readlink truncates silently, so a result that fills the buffer may be cut short; only a
        // shorter one is trusted.
        if (static_cast<size_t>(n) < buffer.size())
        {
            const std::string strExe(buffer.data(), static_cast<size_t>(n));
            const size_t nSlash = strExe.rfind('/');
            if (nSlash == std::string::npos)
                return false;
            // "/usr/bin/app" gives "/usr/bin"; "/app" gives "".
            g_strProgramDir = strExe.substr(0, nSlash);
            return true;
        }
        buffer.resize(buffer.size() * 2); // the link may have been cut short
    }
}
