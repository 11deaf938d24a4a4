#pragma once
// The test's own handle on a fake maker library that logs its calls through fake_call_log.h. The binding
// loads the same file (through a link in the drivers folder) and the loader maps one file once, so both share
// state.

#include <dlfcn.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace mx::test {

class FakeLibrary {
public:
    explicit FakeLibrary(const char* path) : m_handle(dlopen(path, RTLD_NOW | RTLD_LOCAL))
    {
        EXPECT_NE(m_handle, nullptr) << dlerror();
        m_log = Sym<const char* (*)()>("FakeLog");
        if (auto reset = Sym<void (*)()>("FakeLogReset"))
            reset();
    }
    ~FakeLibrary()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    FakeLibrary(const FakeLibrary&) = delete;
    FakeLibrary& operator=(const FakeLibrary&) = delete;

    template <class F> F Sym(const char* name)
    {
        auto f = reinterpret_cast<F>(m_handle ? dlsym(m_handle, name) : nullptr);
        EXPECT_NE(f, nullptr) << name;
        return f;
    }

    // The calls logged since the last Take.
    std::vector<std::string> Take()
    {
        std::vector<std::string> lines;
        std::istringstream in(m_log ? m_log() : "");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        std::vector<std::string> fresh(lines.begin() + std::ptrdiff_t(std::min(m_taken, lines.size())),
                                       lines.end());
        m_taken = lines.size();
        return fresh;
    }
    // The calls since the last Take whose text starts with one of the prefixes.
    std::vector<std::string> Take(std::initializer_list<const char*> prefixes)
    {
        std::vector<std::string> kept;
        for (const std::string& call : Take())
            for (const char* p : prefixes)
                if (call.rfind(p, 0) == 0) {
                    kept.push_back(call);
                    break;
                }
        return kept;
    }

private:
    void* m_handle;
    const char* (*m_log)() = nullptr;
    std::size_t m_taken = 0;
};

} // namespace mx::test
