#pragma once
// The test's own handle on the fake control provider: its call log and scripted answers. The program's
// provider loads the same file (through links named after the controls in a drivers folder), so both share
// state.

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace mx::test {

using Calls = std::vector<std::string>;

class FakeControl {
public:
    explicit FakeControl(const char* path) : m_handle(dlopen(path, RTLD_NOW | RTLD_LOCAL))
    {
        EXPECT_NE(m_handle, nullptr) << dlerror();
        m_log = sym<const char* (*)()>("FakeCtl_Log");
        m_reset = sym<void (*)()>("FakeCtl_Reset");
        m_answer = sym<void (*)(std::int32_t, std::int32_t, double)>("FakeCtl_Answer");
        m_queue = sym<void (*)(std::int32_t, double)>("FakeCtl_Queue");
        m_setRef = sym<void (*)(std::int32_t, std::int32_t, double)>("FakeCtl_SetRef");
        m_fail = sym<void (*)(std::int32_t, int)>("FakeCtl_Fail");
        m_failCreate = sym<void (*)(int)>("FakeCtl_FailCreate");
        if (m_reset)
            m_reset();
    }
    ~FakeControl()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    FakeControl(const FakeControl&) = delete;
    FakeControl& operator=(const FakeControl&) = delete;

    // The calls logged since the last Take, optionally only those containing `part`.
    std::vector<std::string> Take(const std::string& part = {})
    {
        std::vector<std::string> lines;
        std::istringstream in(m_log());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        std::vector<std::string> fresh;
        for (std::size_t i = std::min(m_taken, lines.size()); i < lines.size(); ++i)
            if (lines[i].find(part) != std::string::npos)
                fresh.push_back(lines[i]);
        m_taken = lines.size();
        return fresh;
    }
    // Reads and puts of the dispatch id answer `value` when their first argument is `index` (-1: any).
    void Answer(std::int32_t dispid, std::int32_t index, double value) { m_answer(dispid, index, value); }
    // The next call of the dispatch id answers `value` (queued before the fixed answers).
    void Queue(std::int32_t dispid, double value) { m_queue(dispid, value); }
    // After each call of the dispatch id, byref argument `arg` (from 0) takes `value`.
    void SetRef(std::int32_t dispid, std::int32_t arg, double value) { m_setRef(dispid, arg, value); }
    // The next `count` calls of the dispatch id fail (-1: all).
    void Fail(std::int32_t dispid, int count = -1) { m_fail(dispid, count); }
    void FailCreate(bool fail) { m_failCreate(fail ? 1 : 0); }

private:
    template <class F> F sym(const char* name)
    {
        auto f = reinterpret_cast<F>(m_handle ? dlsym(m_handle, name) : nullptr);
        EXPECT_NE(f, nullptr) << name;
        return f;
    }
    void* m_handle;
    std::size_t m_taken = 0;
    const char* (*m_log)() = nullptr;
    void (*m_reset)() = nullptr;
    void (*m_answer)(std::int32_t, std::int32_t, double) = nullptr;
    void (*m_queue)(std::int32_t, double) = nullptr;
    void (*m_setRef)(std::int32_t, std::int32_t, double) = nullptr;
    void (*m_fail)(std::int32_t, int) = nullptr;
    void (*m_failCreate)(int) = nullptr;
};

// The calls without their object numbers ("#2 put 3 (1)" → "put 3 (1)").
inline std::vector<std::string> Bare(const std::vector<std::string>& calls)
{
    std::vector<std::string> bare;
    for (const std::string& c : calls) {
        const std::size_t blank = c.find(' ');
        bare.push_back(!c.empty() && c[0] == '#' && blank != std::string::npos ? c.substr(blank + 1) : c);
    }
    return bare;
}

} // namespace mx::test
