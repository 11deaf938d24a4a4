/*
 * Drives one device through a hardware component and turns property pages and device records into
 * values a test can compare. A step goes from Step into the component's Calculate; a device that
 * waits there comes back through the idle callback to idle(), which calls Calculate again, and
 * m_depth bounds this recursion. Start and Stop belong around the steps, since they set and clear
 * the idle callback and the run-active flag.
 */
#include "support/device_harness.h"

#include <QBuffer>

#include "core/run_state.h"
#include "core/stream.h"
#include "core/sheet.h"

namespace mx::test {

DeviceHarness::DeviceHarness(std::unique_ptr<TIOInterface> device)
{
    m_component = NewObject<TBTHardware>();
    m_component->SetDevice(std::move(device));
    m_runner = std::make_unique<StepRunner>(*m_component);
}

DeviceHarness::~DeviceHarness()
{
    // A test that ends early still gets the callback, which holds this object's address, taken off
    // and the run-active flag cleared.
    if (m_running)
        Stop();
}

void DeviceHarness::Set(int input, Extended value)
{
    m_runner->Set(input, value);
    m_component->Inputs[input]->Connected = true;
}

void DeviceHarness::SetText(int input, const AnsiString& text)
{
    m_runner->SetText(input, text);
    m_component->Inputs[input]->Connected = true;
}

void DeviceHarness::Open(int input)
{
    m_runner->Open(input);
    m_component->Inputs[input]->Connected = false;
}

void DeviceHarness::WireOutput(int output, bool wired)
{
    m_component->Outputs[output]->Connected = wired;
}

int DeviceHarness::InputIndex(const AnsiString& name) const
{
    for (int i = 0; i < m_component->InputCount; ++i)
        if (m_component->Inputs[i]->Name == name)
            return i;
    return -1;
}

int DeviceHarness::OutputIndex(const AnsiString& name) const
{
    for (int i = 0; i < m_component->OutputCount; ++i)
        if (m_component->Outputs[i]->Name == name)
            return i;
    return -1;
}

void DeviceHarness::idle()
{
    // As the sheet bounds steps run from inside a step.
    if (m_depth >= kMaxNestedSteps)
        return;
    ++m_depth;
    ++idleSteps;
    // Step sets the depth to 1, so one wait inside a step records 2 here, and a wait inside that
    // nested step 3 if the bound allows it.
    maxDepth = std::max(maxDepth, m_depth);
    m_component->Calculate();
    --m_depth;
}

void DeviceHarness::Start(bool runStarts)
{
    m_component->SetIdleCallback([this] { idle(); });
    m_component->ScanDevices();
    // A run start, as the run control makes it: the run's messages are told afresh.
    if (runStarts)
        ForgetRunMessages();
    SetRunActive(true);
    // Set before ResetRun, so that the destructor still calls Stop if the run start throws.
    m_running = true;
    m_component->ResetRun();
}

void DeviceHarness::Step(int n)
{
    for (int i = 0; i < n; ++i) {
        m_depth = 1;
        m_component->Calculate();
        m_depth = 0;
    }
}

void DeviceHarness::Stop()
{
    // The callback and the flag stay until StopRun returns, so idle() still serves a device that
    // waits while it stops.
    m_component->StopRun();
    m_component->SetIdleCallback(nullptr);
    SetRunActive(false);
    m_running = false;
}

// ---- PageRecorder
// -------------------------------------------------------------------------------------------

bool PageRecorder::Page::HasRow(const AnsiString& caption) const
{
    for (const Row& r : rows)
        if (r.caption == caption)
            return true;
    return false;
}

PageRecorder::PageRecorder()
{
    PropPageServices services = GetPropPageServices();
    services.showPage = [this](TPropPage& page) {
        Page p;
        p.caption = page.Caption;
        p.helpContext = page.HelpContext;
        p.pinButton = page.ShowPinBtn;
        for (auto& row : page.RowList)
            p.rows.push_back({row->Kind(), row->RowCaption});
        // Recorded before fill runs, so the entry shows the rows as the page arrived, and fill can
        // already look at pages.back().
        pages.push_back(std::move(p));
        if (fill)
            fill(page);
        return answer;
    };
    m_previous = SetPropPageServices(services);
}

PageRecorder::~PageRecorder()
{
    SetPropPageServices(m_previous);
}

QByteArray DeviceBytes(TIOInterface& device)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    TWriter w(buffer, kFileBufferSize);
    device.writeToStream(w);
    // Without the flush, bytes still held by the writer would be missing from the result.
    w.FlushBuffer();
    return bytes;
}

void ReadDevice(TIOInterface& device, QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TReader r(buffer, kFileBufferSize);
    device.readFromStream(r);
}

} // namespace mx::test
