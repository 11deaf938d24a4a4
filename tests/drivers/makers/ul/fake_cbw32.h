/*
 * Opens the fake library, resolves its FakeUL_ functions and wraps them for scripting answers and
 * reading the call log. Log and scripts live in the library's static storage, so the constructor
 * resets them to drop what an earlier test left. Take fetches the whole log each time and returns
 * just the lines added since the last call; has and count then search that list for exact lines.
 */
#pragma once
// The test's own handle on the fake Universal Library: its call log and scripted answers. The binding loads
// the same file (through a link in the drivers folder), so both share state.

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace mx::test {

using Calls = std::vector<std::string>;

class FakeUL {
public:
    explicit FakeUL(const char* path) : m_handle(dlopen(path, RTLD_NOW | RTLD_LOCAL))
    {
        // EXPECT, because gtest's fatal assertions cannot be used in a constructor. Without a
        // handle, sym reports each name and yields null.
        EXPECT_NE(m_handle, nullptr) << dlerror();
        m_log = sym<const char* (*)()>("FakeUL_Log");
        m_reset = sym<void (*)()>("FakeUL_Reset");
        m_setValue = sym<void (*)(const char*, int, int, double)>("FakeUL_SetValue");
        m_setResult = sym<void (*)(const char*, std::int32_t)>("FakeUL_SetResult");
        m_setBoard = sym<void (*)(int, const char*)>("FakeUL_SetBoardName");
        m_neverIdle = sym<void (*)(int)>("FakeUL_SetNeverIdle");
        if (m_reset)
            m_reset();
    }
    ~FakeUL()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    FakeUL(const FakeUL&) = delete;
    FakeUL& operator=(const FakeUL&) = delete;

    // The calls logged since the last Take, optionally only those starting with prefix.
    Calls Take(const std::string& prefix = {})
    {
        Calls lines;
        std::istringstream in(m_log());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        Calls fresh;
        // The position is a line count. The min covers a log that has become shorter than that
        // through a reset.
        for (std::size_t i = std::min(m_taken, lines.size()); i < lines.size(); ++i)
            if (lines[i].rfind(prefix, 0) == 0)
                fresh.push_back(lines[i]);
        // Moves past all lines, also those the prefix left out; a later Take does not return them.
        m_taken = lines.size();
        return fresh;
    }
    void Value(const char* fn, int a, int b, double v) { m_setValue(fn, a, b, v); }
    void Result(const char* fn, std::int32_t code) { m_setResult(fn, code); }
    void Board(int board, const char* name) { m_setBoard(board, name); }
    void NeverIdle(bool on) { m_neverIdle(on ? 1 : 0); }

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
    void (*m_setValue)(const char*, int, int, double) = nullptr;
    void (*m_setResult)(const char*, std::int32_t) = nullptr;
    void (*m_setBoard)(int, const char*) = nullptr;
    void (*m_neverIdle)(int) = nullptr;
};

inline bool has(const Calls& calls, const std::string& call)
{
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

inline long count(const Calls& calls, const std::string& call)
{
    return std::count(calls.begin(), calls.end(), call);
}

} // namespace mx::test
