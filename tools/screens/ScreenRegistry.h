#pragma once
// Screens for tools/screens.sh: each source file in this folder names the windows and
// dialogs it can build with KVELMAR_SCREEN(name) { return std::make_unique<...>(...); }
// and the renderer saves each one as <name>.png.

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

using ScreenFactory = std::unique_ptr<QWidget> (*)();

struct ScreenEntry
{
    std::string strName;
    ScreenFactory pfnCreate;
};

std::vector<ScreenEntry>& ScreenEntries();

struct CScreenRegistrar
{
    CScreenRegistrar(const char* pszName, ScreenFactory pfnCreate)
    {
        ScreenEntries().push_back({pszName, pfnCreate});
    }
};

#define KVELMAR_SCREEN(name)                                                                  \
    static std::unique_ptr<QWidget> CreateScreen_##name();                                    \
    static const CScreenRegistrar g_ScreenRegistrar_##name(#name, &CreateScreen_##name);      \
    static std::unique_ptr<QWidget> CreateScreen_##name()
