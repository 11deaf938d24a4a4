#pragma once
// The test's own handle on the fake EasyBus library (the binding loads the same file through a link, so both
// share its state): its call log, and the transmissions it lets finish.

#include <dlfcn.h>

#include <string>

#include <gtest/gtest.h>
#include "support/test_paths.h"

namespace mx::test {

class FakeBus {
public:
    FakeBus() : m_handle(dlopen(mx::test::FakeLibPath("mx_fake_b32e"), RTLD_NOW | RTLD_LOCAL))
    {
        EXPECT_NE(m_handle, nullptr) << dlerror();
        reset = sym<void (*)()>("FakeB32E_Reset");
        release = sym<void (*)(int)>("FakeB32E_Release");
        running = sym<int (*)()>("FakeB32E_Running");
        maxRunning = sym<int (*)()>("FakeB32E_MaxRunning");
        m_log = sym<void (*)(char*, int)>("FakeB32E_Log");
        reset();
    }
    ~FakeBus()
    {
        release(100); // nothing stays blocked after a test
        dlclose(m_handle);
    }
    std::string log() const
    {
        char buf[8192];
        m_log(buf, sizeof buf);
        return buf;
    }
    void (*reset)() = nullptr;
    void (*release)(int) = nullptr;
    int (*running)() = nullptr;
    int (*maxRunning)() = nullptr;

private:
    template <class F> F sym(const char* name) { return reinterpret_cast<F>(dlsym(m_handle, name)); }
    void* m_handle;
    void (*m_log)(char*, int) = nullptr;
};

} // namespace mx::test
