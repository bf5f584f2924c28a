#pragma once
// Each window or dialog registers a function that builds it, filled with sample
// values; kvelmar-screens shows each one and saves it as <name>.png.

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct ScreenEntry
{
    std::string strName;
    // Builds the widget to render; it is shown, laid out and grabbed, then deleted.
    std::function<std::unique_ptr<QWidget>()> build;
};

std::vector<ScreenEntry>& ScreenRegistry();

struct ScreenRegistrar
{
    ScreenRegistrar(std::string strName, std::function<std::unique_ptr<QWidget>()> build)
    {
        ScreenRegistry().push_back({std::move(strName), std::move(build)});
    }
};

// KVELMAR_SCREEN(node_base) { return std::make_unique<...>(...); }
#define KVELMAR_SCREEN(name)                                         \
    static std::unique_ptr<QWidget> Build_##name();                  \
    static ScreenRegistrar s_Registrar_##name(#name, &Build_##name); \
    static std::unique_ptr<QWidget> Build_##name()
