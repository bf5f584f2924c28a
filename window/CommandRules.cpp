/*
 * Keeps the frame's command table as one function-local static and decides whether a command is
 * enabled. CommandEnabled finds the id by a linear scan with FindCommand, then RuleAllows checks
 * that entry's rule against one LinkFacts snapshot. Nothing here touches a window.
 */
#include "window/CommandRules.h"

#include "window/FrameTexts.h"

using namespace frame_id;

const std::vector<CommandDef>& CommandTable()
{
    // Built on the first call, with thread-safe static initialisation; the returned reference and
    // the pointers FindCommand hands out stay valid until exit.
    static const std::vector<CommandDef> table = {
        {kOpen, "&Открыть...\tCtrl+O", "Открыть...", CommandRule::Always},
        {kSave, "Сохранить...\tCtrl+S", "Сохранить...", CommandRule::Always},
        {kPrint, "&Печать...\tCtrl+P", "Печать...", CommandRule::Always},
        {kPageSetup, "Настройки страницы...", "Настройки страницы...", CommandRule::Always},
        {kPrintPreview, "Предварительный просмотр...", "Предварительный просмотр...", CommandRule::Always},
        {kExit, "Выход", "Выход", CommandRule::Always},
        {kViewToolbar, "Панель управления", "Панель управления", CommandRule::FrameCheck},
        {kViewStatusBar, "Строка состояния", "Строка состояния", CommandRule::FrameCheck},
        {kViewNodeInfo, "Инф-я об узле учета", "Инф-я об узле учета", CommandRule::FrameCheck},
        {kViewMonitor, "Монитор", "Монитор", CommandRule::FrameCheck},
        {kNodeBase, "База узлов учета...\tF8", "База узлов учета...", CommandRule::NotRunning},
        {kConnect, "Установить связь...", "Установить связь...", CommandRule::Idle},
        {kDisconnect, "Разорвать связь...", "Разорвать связь...", CommandRule::Connected},
        {kStop, "Остановить процесс", "Остановить процесс", CommandRule::Running},
        {kArchiveReport, "Архивный отчет...", "Архивный отчет...", CommandRule::ArchiveReport},
        {kArchivePlot, "График...", "График...", CommandRule::ArchivePlot},
        {kDeviceSettings, "Настройки прибора...", "Настройки прибора...", CommandRule::ReadAtConnectIdle},
        {kReadCurrent, "Чтение текущих показаний...", "Чтение текущих показаний...", CommandRule::ConnectedIdle},
        {kWriteCurrent, "Запись текущих показаний...", "Запись текущих показаний...", CommandRule::ConnectedIdleAccess},
        {kReadState, "Обновить состояние прибора", "Обновить состояние прибора", CommandRule::ConnectedIdle},
        {kSetClock, "Установка даты/времени...", "Установка даты...", CommandRule::ConnectedIdleAccess},
        {kReset, "Выполнить сброс", "Выполнить сброс", CommandRule::ConnectedIdleAccess},
        {kReadArchive, "Прочитать весь архив...", "Прочитать весь архив...", CommandRule::ConnectedIdle},
        {kChannel, "Канал связи...\tF5", "Канал связи...", CommandRule::Idle},
        {kFontLargest, "Самый крупный", "Самый крупный", CommandRule::FrameCheck},
        {kFontLarge, "Крупный", "Крупный", CommandRule::FrameCheck},
        {kFontMedium, "Средний", "Средний", CommandRule::FrameCheck},
        {kFontSmall, "Мелкий", "Мелкий", CommandRule::FrameCheck},
        {kFontSmallest, "Самый мелкий", "Самый мелкий", CommandRule::FrameCheck},
        {kParams, "Параметры...", "Параметры...", CommandRule::Always},
        {kTechMode, "Режимы и параметры...", "Режимы и параметры...", CommandRule::ConnectedIdleAccess},
        {kRemoteModem, "Настройка удаленного модема...\tCtrl+M", "Настройка удаленного модема...", CommandRule::Idle},
        {kHelp, "Help...", "Help...", CommandRule::Always},
        {kAbout, "О программе...", "О программе...", CommandRule::Always},
    };
    return table;
}

// Returns the first entry with the id, or nullptr; ids with no entry, such as kMonitorClear, get
// nullptr.
const CommandDef* FindCommand(int nId)
{
    for (const CommandDef& def : CommandTable())
        if (def.nId == nId)
            return &def;
    return nullptr;
}

bool RuleAllows(CommandRule rule, const LinkFacts& f)
{
    switch (rule)
    {
    case CommandRule::Always:
    // FrameCheck never disables; whether the item is checked is not decided here.
    case CommandRule::FrameCheck:
        return true;
    case CommandRule::NotRunning:
        return !f.bRunning;
    case CommandRule::Idle:
        // Idle needs both flags false: a connected link that runs nothing still disables kConnect.
        return !f.bConnected && !f.bRunning;
    case CommandRule::Connected:
        return f.bConnected;
    case CommandRule::Running:
        return f.bRunning;
    case CommandRule::ConnectedIdle:
        return f.bConnected && !f.bRunning;
    case CommandRule::ConnectedIdleAccess:
        // Adds the device's access bit: connected and idle but with access closed still disables
        // kWriteCurrent, kSetClock, kReset and kTechMode.
        return f.bConnected && !f.bRunning && f.bAccessOpen;
    case CommandRule::ReadAtConnectIdle:
        // The link need not still be connected: with bConnected false, bReadAtConnect true and
        // bRunning false, the device settings stay enabled.
        return f.bReadAtConnect && !f.bRunning;
    case CommandRule::ArchiveReport:
        return f.bArchivePresent && !f.bRunning && f.bReadAtConnect && f.bArchiveRead;
    case CommandRule::ArchivePlot:
        // With only bFileImage true the report is disabled but the plot is enabled, and this holds
        // even while bRunning is true.
        return RuleAllows(CommandRule::ArchiveReport, f) || f.bFileImage;
    }
    // Reached only for a value outside the listed enumerators, which then enables the command.
    return true;
}

bool CommandEnabled(int nId, const LinkFacts& facts)
{
    const CommandDef* pDef = FindCommand(nId);
    return pDef ? RuleAllows(pDef->rule, facts) : true;
}
