#pragma once
// The test's own handle on a fake board library: its call log and its scripted inputs. The binding loads the
// same file (through a link in the drivers folder), and the loader maps one file once, so both share state.

#include <dlfcn.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace mx::test {

class FakeK8055 {
public:
    explicit FakeK8055(const char* path) : m_handle(dlopen(path, RTLD_NOW | RTLD_LOCAL))
    {
        EXPECT_NE(m_handle, nullptr) << dlerror();
        id = sym<int (*)()>("FakeK8055_Id");
        log = sym<const char* (*)()>("FakeK8055_Log");
        reset = sym<void (*)()>("FakeK8055_Reset");
        setAnalog = sym<void (*)(std::int32_t, std::int32_t)>("FakeK8055_SetAnalog");
        setDigital = sym<void (*)(std::int32_t)>("FakeK8055_SetDigital");
        setCounter = sym<void (*)(std::int32_t, std::int32_t)>("FakeK8055_SetCounter");
        if (reset)
            reset();
    }
    ~FakeK8055()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    FakeK8055(const FakeK8055&) = delete;
    FakeK8055& operator=(const FakeK8055&) = delete;

    // The calls logged since the last Take.
    std::vector<std::string> Take()
    {
        std::vector<std::string> lines;
        std::istringstream in(log());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        std::vector<std::string> fresh(lines.begin() + std::ptrdiff_t(std::min(m_taken, lines.size())),
                                       lines.end());
        m_taken = lines.size();
        return fresh;
    }

    int (*id)() = nullptr;
    const char* (*log)() = nullptr;
    void (*reset)() = nullptr;
    void (*setAnalog)(std::int32_t, std::int32_t) = nullptr;
    void (*setDigital)(std::int32_t) = nullptr;
    void (*setCounter)(std::int32_t, std::int32_t) = nullptr;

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
