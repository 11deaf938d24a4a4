#pragma once
// The test's own handle on the fake D2XX library: its device table, receive queues, answer rules and call
// log. The bindings load the same file through links in a temporary drivers folder, and the loader maps one
// file once, so they share its state. D2xxFixture installs the links and forgets every binding around a test.

#include <dlfcn.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "drivers/makers/ftdi/d2xx.h"
#include "drivers/makers/ftdi/ftdi_device.h"
#include "io/io_services.h"
#include "platform/vendor_library.h"
#include "support/device_harness.h"
#include "support/test_paths.h"

namespace mx::test {

using Calls = std::vector<std::string>;

class FakeD2xx {
public:
    explicit FakeD2xx(const char* path) : m_handle(dlopen(path, RTLD_NOW | RTLD_LOCAL))
    {
        EXPECT_NE(m_handle, nullptr) << dlerror();
        log = sym<const char* (*)()>("FakeD2xx_Log");
        reset = sym<void (*)()>("FakeD2xx_Reset");
        addDevice = sym<int (*)(const char*, const char*)>("FakeD2xx_AddDevice");
        removeDevice = sym<void (*)(int)>("FakeD2xx_RemoveDevice");
        feedRaw = sym<void (*)(int, const char*, int)>("FakeD2xx_Feed");
        onWriteRaw = sym<void (*)(int, const char*, int, const char*, int)>("FakeD2xx_OnWrite");
        setCountStatus = sym<void (*)(std::uint32_t)>("FakeD2xx_SetCountStatus");
        isOpen = sym<int (*)(int)>("FakeD2xx_IsOpen");
        failWrites = sym<void (*)(int)>("FakeD2xx_FailWrites");
        if (reset)
            reset();
    }
    ~FakeD2xx()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    FakeD2xx(const FakeD2xx&) = delete;
    FakeD2xx& operator=(const FakeD2xx&) = delete;

    // The devices of the bus: "Other", then one of each kind the drivers look for.
    void addStandardDevices()
    {
        for (const char* d : {"Other", "TCTEC USB RELAY", "TCTEC TOP16DIO", "ELV CSI 8", "ELV USB-AD-Wandler",
                              "ELV USB-DA-Wandler", "ELV USB-I/O-Interface"})
            addDevice(d, (std::string("SN") + std::to_string(m_serial++)).c_str());
    }
    void feed(int device, const std::string& bytes) { feedRaw(device, bytes.data(), int(bytes.size())); }
    void onWrite(int device, const std::string& request, const std::string& reply)
    {
        onWriteRaw(device, request.data(), int(request.size()), reply.data(), int(reply.size()));
    }

    // The calls logged since the last Take; with a prefix only those that start with it.
    Calls Take(const std::string& prefix = {})
    {
        std::vector<std::string> lines;
        std::istringstream in(log());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        Calls fresh;
        for (std::size_t i = std::min(m_taken, lines.size()); i < lines.size(); ++i)
            if (lines[i].rfind(prefix, 0) == 0)
                fresh.push_back(lines[i]);
        m_taken = lines.size();
        return fresh;
    }

    const char* (*log)() = nullptr;
    void (*reset)() = nullptr;
    int (*addDevice)(const char*, const char*) = nullptr;
    void (*removeDevice)(int) = nullptr;
    void (*feedRaw)(int, const char*, int) = nullptr;
    void (*onWriteRaw)(int, const char*, int, const char*, int) = nullptr;
    void (*setCountStatus)(std::uint32_t) = nullptr;
    int (*isOpen)(int) = nullptr;
    void (*failWrites)(int) = nullptr;

private:
    template <class F> F sym(const char* name)
    {
        auto f = reinterpret_cast<F>(m_handle ? dlsym(m_handle, name) : nullptr);
        EXPECT_NE(f, nullptr) << name;
        return f;
    }
    void* m_handle;
    std::size_t m_taken = 0;
    int m_serial = 1;
};

// Forgets every D2XX binding; a temporary drivers folder; message pump and sleeps replaced; a stepping clock.
class D2xxFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(drivers.isValid());
        SetDriversFolder(drivers.path());
        forget();
        previousPump = SetMessagePump([] {});
        previousSleep = SetSleepHook([this](int ms) { clock.AdvanceMs(ms); });
    }
    void TearDown() override
    {
        forget();
        SetDriversFolder(QString());
        SetMessagePump(previousPump);
        SetSleepHook(previousSleep);
    }
    static void forget()
    {
        ResetFtd2xxForTest();
        UnloadD2XXLibrary();
        FtdiDeviceList().clear();
        FtdiDeviceCount() = 0;
    }
    // Puts the fake into the drivers folder under a name a binding looks for ("libftd2xx.so", "libUIO88.so").
    void install(const char* fileName, const char* built = mx::test::FakeLibPath("mx_fake_ftd2xx"))
    {
        ASSERT_TRUE(QFile::link(QString::fromUtf8(built), drivers.filePath(QString::fromUtf8(fileName))));
    }

    QTemporaryDir drivers;
    SteppingClock clock;
    ScopedClock scoped{&clock};
    std::function<void()> previousPump;
    std::function<void(int)> previousSleep;
    FakeD2xx fake{mx::test::FakeLibPath("mx_fake_ftd2xx")};
};

// Bytes of a text like "02 6F 04 03".
inline std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s += char(v);
    return s;
}

} // namespace mx::test
