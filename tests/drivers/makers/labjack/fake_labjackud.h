#pragma once
// The test's own handle on the fake UD library: its call log and scripted answers. The binding loads the same
// file (through a link in the drivers folder), so both share state.

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace mx::test {

class FakeLabJackUD {
public:
    explicit FakeLabJackUD(const char* path) : m_handle(dlopen(path, RTLD_NOW | RTLD_LOCAL))
    {
        EXPECT_NE(m_handle, nullptr) << dlerror();
        log = sym<const char* (*)()>("FakeLJ_Log");
        reset = sym<void (*)()>("FakeLJ_Reset");
        setValue = sym<void (*)(std::int32_t, std::int32_t, double, int)>("FakeLJ_SetValue");
        if (reset)
            reset();
    }
    ~FakeLabJackUD()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    FakeLabJackUD(const FakeLabJackUD&) = delete;
    FakeLabJackUD& operator=(const FakeLabJackUD&) = delete;

    // The calls logged since the last Take, optionally only those starting with prefix.
    std::vector<std::string> Take(const std::string& prefix = {})
    {
        std::vector<std::string> lines;
        std::istringstream in(log());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        std::vector<std::string> fresh;
        for (std::size_t i = std::min(m_taken, lines.size()); i < lines.size(); ++i)
            if (lines[i].rfind(prefix, 0) == 0)
                fresh.push_back(lines[i]);
        m_taken = lines.size();
        return fresh;
    }
    void Answer(std::int32_t io, std::int32_t channel, double value) { setValue(io, channel, value, 0); }
    void Fail(std::int32_t io, std::int32_t channel) { setValue(io, channel, 0, 1); }

    const char* (*log)() = nullptr;
    void (*reset)() = nullptr;
    void (*setValue)(std::int32_t, std::int32_t, double, int) = nullptr;

private:
    template <class F> F sym(const char* name)
    {
        auto f = reinterpret_cast<F>(m_handle ? dlsym(m_handle, name) : nullptr);
        EXPECT_NE(f, nullptr) << name;
        return f;
    }
    void* m_handle;
    std::size_t m_taken = 0;
};

} // namespace mx::test
