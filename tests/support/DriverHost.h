#pragma once
// The operator's side of a request layer under test: what its requests failed with is
// told here the way the link tells it (once, in order), so the tests read the texts,
// captions and icons as the operator would see them.

#include <vector>

#include "link/ModbusDriver.h"
#include "tests/support/RecordingHost.h"

class CDriverHost : public CRecordingHost
{
public:
    void Attach(CModbusDriver& driver) { m_pDriver = &driver; }
    std::vector<RecordedMessage> Messages()
    {
        Tell();
        return CRecordingHost::Messages();
    }
    void Clear()
    {
        Tell();
        CRecordingHost::Clear();
    }

private:
    void Tell()
    {
        if (m_pDriver == nullptr)
            return;
        for (const RequestFailure& failure : m_pDriver->TakeFailures())
            MessageBox(failure.strText, failure.strCaption, failure.icon);
    }
    CModbusDriver* m_pDriver = nullptr;
};
