// The corrector's dialogs with sample values. The technological mode and current
// totals dialogs run against a link without a device: their first reading fails
// quietly and they show the sample image.

#include <QEventLoop>
#include <QTimer>
#include <cstring>

#include "device/RegisterMap.h"
#include "link/CorrectorLink.h"
#include "platform/Profile.h"
#include "tools/screens/ScreenRegistry.h"
#include "window/device/DeviceSettingsDlg.h"
#include "window/device/TechModeDlg.h"
#include "window/device/WriteCurrentDlg.h"

namespace {

class CQuietHost : public ILinkHost
{
public:
    int MessageBox(const std::string&, const std::string&, MsgIcon, MsgButtons) override { return IDOK; }
    void ArmTimer(TimerId) override {}
    void RefreshOpenMenu() override {}
    void NavigateReport(const std::string&) override {}
    void LogAppend(const std::string&) override {}
    bool HasMonitor() const override { return false; }
    bool IsWindowReady() const override { return true; }
    void CancelPendingMessages() override {}
    bool RunChannelSettingsDlg(ChannelSettings&) override { return false; }
    bool RunPollDlg(PollSettings&) override { return false; }
    bool RunRemoteModemDlg(std::string&) override { return false; }
    bool RunProgramParamsDlg(ProgramParams&) override { return false; }
    bool RunWriteCurrentDlg(CurrentValues&) override { return false; }
    DeviceSettingsResult RunDeviceSettingsDlg(CorrectorImage&, bool) override { return DeviceSettingsResult::Closed; }
};

CorrectorImage SampleImage(uint8_t nState)
{
    CorrectorImage image{};
    DeviceSettings& s = image.m_Settings;
    s.P = 1005;
    s.Pb = 1013;
    s.K = 1000;
    s.B = 2;
    s.Bt = 1;
    s.Tmin = -20;
    s.Tmax = 45;
    s.LineControl = 3;
    std::memcpy(s.FlowmeterNo, "00012345", 8);
    s.ReportHour = 10;
    s.NetAddress = 1;
    image.m_Indication.IndicatedCount = 4;
    image.m_Indexes.State = nState;
    image.m_Tech.Clock = DeviceDateTime{{16, 12, 26, 14}, 35, 7};
    image.m_Tech.BatteryHours = 61320;
    std::memcpy(image.m_Tech.SerialNo, "00000042", 8);
    image.m_Current = CurrentValues{1875, 12345678, 11834567, 0x0002, 0x0000};
    return image;
}

CCorrectorLink& SampleLink(uint8_t nState)
{
    static CQuietHost host;
    static CMemoryProfile profile;
    static CCorrectorLink link(host, profile);
    link.StopWorker(true);
    link.SetImage(SampleImage(nState));
    return link;
}

// Lets the dialog's start-up timers run before the picture is taken.
void Settle(int nMs)
{
    QEventLoop loop;
    QTimer::singleShot(nMs, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

KVELMAR_SCREEN(device_settings)
{
    return std::make_unique<CDeviceSettingsDlg>(SampleImage(kStateAccessOpen), false);
}

KVELMAR_SCREEN(device_settings_indication_only)
{
    return std::make_unique<CDeviceSettingsDlg>(SampleImage(0), false);
}

KVELMAR_SCREEN(device_settings_view_only)
{
    return std::make_unique<CDeviceSettingsDlg>(SampleImage(kStateAccessOpen), true);
}

KVELMAR_SCREEN(tech_mode)
{
    auto p = std::make_unique<CTechModeDlg>(SampleLink(kStateAccessOpen | kStateTechMode | kStateResetDone), true);
    p->show();
    Settle(1600);
    return p;
}

KVELMAR_SCREEN(tech_mode_sealed)
{
    auto p = std::make_unique<CTechModeDlg>(SampleLink(kStateAccessOpen), true);
    p->show();
    Settle(1600);
    return p;
}

KVELMAR_SCREEN(tech_mode_clock)
{
    auto p = std::make_unique<CTechModeDlg>(SampleLink(kStateAccessOpen), false);
    p->show();
    Settle(1600);
    return p;
}

KVELMAR_SCREEN(write_current)
{
    CCorrectorLink& link = SampleLink(kStateAccessOpen);
    auto p = std::make_unique<CWriteCurrentDlg>(link, link.Image().m_Current);
    p->show();
    Settle(800);
    return p;
}
