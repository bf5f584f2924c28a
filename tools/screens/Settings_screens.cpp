// The channel, remote modem, polling and parameters dialogs with their default values.

#include "shell/dialogs/ChannelSettingsDlg.h"
#include "shell/dialogs/CurrentPollDlg.h"
#include "shell/dialogs/ParamsDlg.h"
#include "shell/dialogs/RemoteModemDlg.h"
#include "shell/dialogs/SettingsDlgTexts.h"
#include "tools/screens/ScreenRegistry.h"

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
