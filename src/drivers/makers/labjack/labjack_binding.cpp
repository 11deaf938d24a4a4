/*
 * Holds the single table of library entry points and wraps its calls so that a missing entry is
 * skipped. LoadLabJackUD() fills the table once, and every LabJackQueue then works on it with
 * nothing but its own device handle. Values added with Add() wait until Go(), after which Result()
 * and Took() ask for the outcome of each request by the same io type and channel; Put() and Get()
 * are single calls outside that sequence.
 */
#include "drivers/makers/labjack/labjack_binding.h"

#include <cstring>

#include "platform/vendor_library.h"

namespace mx {

namespace {

VendorLibrary& library()
{
    static VendorLibrary lib("LabJackUD.dll");
    return lib;
}

LabJackApi g_api;
bool g_loaded = false;

} // namespace

const LabJackApi& LabJackUD()
{
    return g_api;
}

bool LabJackUDLoaded()
{
    return g_loaded;
}

bool LoadLabJackUD()
{
    if (g_loaded)
        return true;
    VendorLibrary& lib = library();
    if (!lib.Load())
        return false;
    g_api.OpenLabJack = lib.Resolve<LabJackApi::OpenLabJackFn>("OpenLabJack");
    g_api.eGet = lib.Resolve<LabJackApi::eGetFn>("eGet");
    g_api.ePut = lib.Resolve<LabJackApi::ePutFn>("ePut");
    g_api.AddRequest = lib.Resolve<LabJackApi::AddRequestFn>("AddRequest");
    g_api.GoOne = lib.Resolve<LabJackApi::GoOneFn>("GoOne");
    g_api.GetResult = lib.Resolve<LabJackApi::GetResultFn>("GetResult");
    g_loaded = true;
    return true;
}

void ResetLabJackBindingForTest()
{
    // The table is cleared before the library goes, so no entry is left pointing into unloaded
    // code.
    g_api = LabJackApi{};
    g_loaded = false;
    library().Unload();
}

void LabJackQueue::Add(std::int32_t io, std::int32_t channel, double value, std::int32_t x1) const
{
    if (g_api.AddRequest)
        g_api.AddRequest(m_handle, io, channel, value, x1, 0.0);
}

void LabJackQueue::Put(std::int32_t io, std::int32_t channel, double value, std::int32_t x1) const
{
    if (g_api.ePut)
        g_api.ePut(m_handle, io, channel, value, x1);
}

void LabJackQueue::Get(std::int32_t io, std::int32_t channel, double value, std::int32_t x1) const
{
    if (g_api.eGet)
        g_api.eGet(m_handle, io, channel, &value, x1);
}

void LabJackQueue::Go() const
{
    if (g_api.GoOne)
        g_api.GoOne(m_handle);
}

bool LabJackQueue::Result(std::int32_t io, std::int32_t channel, double& value) const
{
    if (!g_api.GetResult)
        return false;
    // The library writes into a scratch cell, so a failed request cannot disturb the caller's
    // value.
    double cell = value;
    if (g_api.GetResult(m_handle, io, channel, &cell) != 0)
        return false;
    value = cell;
    return true;
}

bool LabJackQueue::Took(std::int32_t io, std::int32_t channel) const
{
    double value = 0;
    // The value itself is of no interest here, only whether the library answers the request
    // without an error.
    return !g_api.GetResult || Result(io, channel, value);
}

std::int32_t OpenLabJackDevice(std::int32_t deviceType, const char* address)
{
    std::int32_t handle = 0;
    // The address "1" has no point and goes over USB. The handle keeps its starting 0 if the entry
    // is missing.
    if (g_api.OpenLabJack)
        g_api.OpenLabJack(deviceType, std::strchr(address, '.') ? lj::ctEthernet : lj::ctUSB, address, 0, &handle);
    return handle;
}

} // namespace mx
