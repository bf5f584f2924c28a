// The corrector's dialogs with sample values. The technological mode and current
// totals dialogs run against a session without a device: their first reading fails
// quietly and they show the sample image.

#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <cstring>

#include "device/RegisterMap.h"
#include "platform/Profile.h"
#include "session/Session.h"
#include "tools/screens/ScreenRegistry.h"
#include "window/device/DeviceSettingsDlg.h"
#include "window/device/TechModeDlg.h"
#include "window/device/WriteCurrentDlg.h"

namespace {

// Session events that swallow every change and notice, so no message appears while a screen is
// captured.
class CQuietEvents : public ISessionEvents
{
public:
    void Changed(SessionChange) override {}
    void Notice(const std::string&, const std::string&, MsgIcon) override {}
};

// Builds a corrector image with fixed sample settings, clock, battery hours, serial number and
// current values; only the state byte varies between screens.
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
    // The fields are filled with memcpy of exactly 8 bytes, with no terminator copied.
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

// One session and profile shared by all screens of this file; each call stops the session, waits
// until its run has finished and only then swaps in a new sample image, so the image is not
// replaced under a running operation.
CSession& SampleSession(uint8_t nState)
{
    static CQuietEvents events;
    static CMemoryProfile profile;
    static CSession session(events, profile);
    session.Stop();
    // The wait has no time limit: it polls every 10 ms until the session reports it is not
    // running.
    while (session.Snapshot().bRunning)
        QThread::msleep(10);
    session.SetImage(SampleImage(nState));
    return session;
}

// Lets the dialog's start-up timers run before the picture is taken.
void Settle(int nMs)
{
    // Runs a local event loop for nMs, so timers and queued events are processed while the caller
    // waits.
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
    // The same sample with state 0 instead of kStateAccessOpen.
    return std::make_unique<CDeviceSettingsDlg>(SampleImage(0), false);
}

KVELMAR_SCREEN(device_settings_view_only)
{
    // The same image as device_settings, with the second argument set to true.
    return std::make_unique<CDeviceSettingsDlg>(SampleImage(kStateAccessOpen), true);
}

KVELMAR_SCREEN(tech_mode)
{
    // Sets the technological mode and reset flags on top of open access; the 1600 ms settle gives
    // the dialog time for its failed first reading before the capture.
    auto p = std::make_unique<CTechModeDlg>(SampleSession(kStateAccessOpen | kStateTechMode | kStateResetDone), true);
    p->show();
    Settle(1600);
    return p;
}

KVELMAR_SCREEN(tech_mode_sealed)
{
    auto p = std::make_unique<CTechModeDlg>(SampleSession(kStateAccessOpen), true);
    p->show();
    Settle(1600);
    return p;
}

KVELMAR_SCREEN(tech_mode_clock)
{
    auto p = std::make_unique<CTechModeDlg>(SampleSession(kStateAccessOpen), false);
    p->show();
    Settle(1600);
    return p;
}

KVELMAR_SCREEN(write_current)
{
    CSession& session = SampleSession(kStateAccessOpen);
    // The dialog starts from the current values held in the session's image.
    auto p = std::make_unique<CWriteCurrentDlg>(session, session.CopyImage().m_Current);
    p->show();
    Settle(800);
    return p;
}
