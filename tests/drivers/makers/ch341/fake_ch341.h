#pragma once
// The test's own handle on a fake CH341 library: its call log and scripted answers. The binding loads the
// same file (through a link in the drivers folder), so both share state.

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace mx::test {

class FakeCH341 {
public:
    explicit FakeCH341(const char* path) : m_handle(dlopen(path, RTLD_NOW | RTLD_LOCAL))
    {
        EXPECT_NE(m_handle, nullptr) << dlerror();
        log = sym<const char* (*)()>("FakeCH341_Log");
        reset = sym<void (*)()>("FakeCH341_Reset");
        setResult = sym<void (*)(std::int32_t)>("FakeCH341_SetResult");
        setStatus = sym<void (*)(std::uint32_t)>("FakeCH341_SetStatus");
        setRead = sym<void (*)(const std::uint8_t*, std::uint32_t, std::int64_t)>("FakeCH341_SetRead");
        pushI2C = sym<void (*)(std::uint16_t)>("FakeCH341_PushI2C");
        if (reset)
            reset();
    }
    ~FakeCH341()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    FakeCH341(const FakeCH341&) = delete;
    FakeCH341& operator=(const FakeCH341&) = delete;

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
    // The next reads answer these bytes; count < 0 reports the length asked as read.
    void Read(const std::string& bytes, std::int64_t count = -1)
    {
        setRead(reinterpret_cast<const std::uint8_t*>(bytes.data()), std::uint32_t(bytes.size()), count);
    }
    // A 12-bit converter reading as the ADC sends it (shifted left by 4), for the next I2C transfer.
    void Conversion(std::int32_t reading) { pushI2C(std::uint16_t(reading << 4)); }

    const char* (*log)() = nullptr;
    void (*reset)() = nullptr;
    void (*setResult)(std::int32_t) = nullptr;
    void (*setStatus)(std::uint32_t) = nullptr;
    void (*setRead)(const std::uint8_t*, std::uint32_t, std::int64_t) = nullptr;
    void (*pushI2C)(std::uint16_t) = nullptr;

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
