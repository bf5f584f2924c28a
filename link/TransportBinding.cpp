/*
 * Loads a transport shared library from an absolute path, looks up its creation entry point and
 * creates one transport, telling the user through the message host when any step fails. Release
 * undoes these steps in reverse order.
 */
#include "link/TransportBinding.h"

#include <dlfcn.h>

#include "link/BindingTexts.h"
#include "platform/PlatformTexts.h"
#include "platform/ProgramDir.h"

std::string DefaultTransportPath()
{
    // The result passes the absolute-path check in LoadTransportLibrary only when g_strProgramDir
    // itself begins with '/'.
    return g_strProgramDir + "/Transport.so";
}

bool LoadTransportLibrary(const std::string& strPath, IMessageHost& host, void*& hLib, PFN_CreateTransport& pfnCreate,
                          ITransport*& pTransport)
{
    hLib = nullptr;
    pfnCreate = nullptr;
    pTransport = nullptr;
    // Closes whatever was opened, clears the handle and the function, shows the text and returns
    // false. pTransport needs no reset because it is set only at the last step.
    auto fail = [&](const char* pszText) {
        if (hLib != nullptr)
            dlclose(hLib);
        hLib = nullptr;
        pfnCreate = nullptr;
        host.MessageBox(pszText, platform_text::kCaptionError, MsgIcon::Error);
        return false;
    };
    // A name without a leading '/' would make dlopen search LD_LIBRARY_PATH and the
    // system directories: only the file we were told about is ever loaded.
    if (strPath.empty() || strPath[0] != '/')
        return fail(binding_text::kLoadFailed);
    // RTLD_NOW makes a library with unresolved symbols fail here rather than on a later call.
    // RTLD_LOCAL keeps its symbols out of the lookups of libraries loaded later.
    hLib = dlopen(strPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (hLib == nullptr)
        return fail(binding_text::kLoadFailed);
    pfnCreate = reinterpret_cast<PFN_CreateTransport>(dlsym(hLib, kTransportEntryPoint));
    if (pfnCreate == nullptr)
        return fail(binding_text::kNoEntryPoint);
    pTransport = pfnCreate();
    if (pTransport == nullptr)
        return fail(binding_text::kCreateFailed);
    return true;
}

void ReleaseTransportLibrary(void*& hLib, PFN_CreateTransport& pfnCreate, ITransport*& pTransport)
{
    // The transport is released before dlclose because its Release code lives in the library.
    if (pTransport != nullptr)
        pTransport->Release();
    pTransport = nullptr;
    pfnCreate = nullptr;
    if (hLib != nullptr)
        dlclose(hLib);
    hLib = nullptr;
}
