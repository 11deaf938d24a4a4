#pragma once
// Test fixture of the Meilhaus devices: a drivers folder into which a test installs fake card libraries under
// the names the bindings look for, the test's own handle on each fake (call log, scripted values), a device
// run in a hardware component on a stepping clock, and every binding forgotten before and after.

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/stream.h"
#include "core/translation.h"
#include "drivers/makers/meilhaus/ids_binding.h"
#include "drivers/makers/meilhaus/me_binding.h"
#include "io/io_services.h"
#include "platform/vendor_library.h"
#include "support/device_harness.h"

namespace mx::test {

using Calls = std::vector<std::string>;

// The test's handle on one fake library.
class FakeMe {
public:
    explicit FakeMe(const char* path) : m_handle(dlopen(path, RTLD_NOW | RTLD_LOCAL))
    {
        EXPECT_NE(m_handle, nullptr) << dlerror();
        m_log = sym<const char* (*)()>("Fake_Log");
        m_reset = sym<void (*)()>("Fake_Reset");
        m_set = sym<void (*)(const char*, std::int32_t)>("Fake_Set");
        if (m_reset)
            m_reset();
    }
    ~FakeMe()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    FakeMe(const FakeMe&) = delete;
    FakeMe& operator=(const FakeMe&) = delete;

    // The calls logged since the last Take.
    Calls Take()
    {
        Calls lines;
        std::istringstream in(m_log ? m_log() : "");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        Calls fresh(lines.begin() + std::ptrdiff_t(std::min(m_taken, lines.size())), lines.end());
        m_taken = lines.size();
        return fresh;
    }
    // Only the calls that start with one of the prefixes.
    Calls Take(std::initializer_list<const char*> prefixes)
    {
        Calls out;
        for (const std::string& c : Take())
            for (const char* p : prefixes)
                if (c.rfind(p, 0) == 0) {
                    out.push_back(c);
                    break;
                }
        return out;
    }
    void Set(const char* key, std::int32_t value)
    {
        if (m_set)
            m_set(key, value);
    }

private:
    template <class F> F sym(const char* name)
    {
        auto f = reinterpret_cast<F>(m_handle ? dlsym(m_handle, name) : nullptr);
        EXPECT_NE(f, nullptr) << name;
        return f;
    }
    void* m_handle;
    const char* (*m_log)() = nullptr;
    void (*m_reset)() = nullptr;
    void (*m_set)(const char*, std::int32_t) = nullptr;
    std::size_t m_taken = 0;
};

// The device's own record written and read into a fresh device of the same class.
template <class D> std::unique_ptr<D> roundTrip(D& device)
{
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        TWriter writer(buffer, 4096);
        device.writeToStream(writer);
        writer.FlushBuffer();
    }
    auto copy = NewObject<D>();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TReader reader(buffer, 4096);
    copy->readFromStream(reader);
    return copy;
}

// Builds the translation table for the test's lifetime when nobody has.
class TranslationTableScope {
public:
    TranslationTableScope() : m_built(!TranslationTableBuilt())
    {
        if (m_built)
            BuildTranslationTable();
    }
    ~TranslationTableScope()
    {
        if (m_built)
            FreeTranslationTable();
    }
    TranslationTableScope(const TranslationTableScope&) = delete;
    TranslationTableScope& operator=(const TranslationTableScope&) = delete;

private:
    bool m_built;
};

class MeilhausFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(drivers.isValid());
        SetDriversFolder(drivers.path());
        ResetMeilhausBindingsForTest();
        ResetMeIdsBindingForTest();
        previousPump = SetMessagePump([] {});
        previousSleep = SetSleepHook([this](int ms) { clock.AdvanceMs(ms); });
    }
    void TearDown() override
    {
        h.reset();
        ResetMeilhausBindingsForTest();
        ResetMeIdsBindingForTest();
        SetDriversFolder(QString());
        SetMessagePump(previousPump);
        SetSleepHook(previousSleep);
    }

    // Puts a built fake into the drivers folder under the library's name ("ME4000" → "libME4000.so").
    void install(const char* built, const char* name)
    {
        ASSERT_TRUE(QFile::link(QString::fromUtf8(built), drivers.filePath(QStringLiteral("lib%1.so").arg(name))));
    }
    template <class D> D& make()
    {
        h = DeviceHarness::Make<D>();
        return h->DeviceAs<D>();
    }
    void set(const char* input, Extended value)
    {
        const int i = h->InputIndex(input);
        ASSERT_GE(i, 0) << input;
        h->Set(i, value);
    }
    Extended out(const char* output)
    {
        const int i = h->OutputIndex(output);
        EXPECT_GE(i, 0) << output;
        return i < 0 ? -1 : h->Out(i);
    }

    QTemporaryDir drivers;
    SteppingClock clock;
    ScopedClock scoped{&clock};
    std::function<void()> previousPump;
    std::function<void(int)> previousSleep;
    std::unique_ptr<DeviceHarness> h;
};

} // namespace mx::test
