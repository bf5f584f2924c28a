// The channel, remote modem, polling and parameters dialogs with their default values.

#include "tools/screens/ScreenRegistry.h"
#include "window/settings/ChannelSettingsDlg.h"
#include "window/settings/CurrentPollDlg.h"
#include "window/settings/ParamsDlg.h"
#include "window/settings/RemoteModemDlg.h"
#include "window/settings/SettingsDlgTexts.h"

// Registers the four settings dialogs for the screen renderer. The channel dialog gets the default
// init string, port number 2 with a path and a list of two ports to choose from. The remote modem
// dialog gets its default init text, and the other two get value-initialised settings.
KVELMAR_SCREEN(ChannelSettingsDlg)
{
    ChannelSettings settings;
    settings.strInitString = settings_dlg_text::kDefaultInitString;
    settings.nCommNum = 2;
    settings.devicePaths[2] = "/dev/ttyUSB0";
    const std::vector<SerialPortEntry> ports = {{"/dev/ttyS0", ""}, {"/dev/ttyUSB0", "USB-Serial Controller"}};
    return std::make_unique<CChannelSettingsDlg>(settings, ports);
}

KVELMAR_SCREEN(RemoteModemDlg)
{
    return std::make_unique<CRemoteModemDlg>(settings_dlg_text::kDefaultRemoteInit);
}

KVELMAR_SCREEN(CurrentPollDlg)
{
    return std::make_unique<CCurrentPollDlg>(PollSettings{});
}

KVELMAR_SCREEN(ParamsDlg)
{
    return std::make_unique<CParamsDlg>(ProgramParams{});
}
