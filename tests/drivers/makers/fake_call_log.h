#pragma once
// The test's own handle on a fake maker library that logs each call as one line ("outportW(17,4,4660)") and
// takes scripted answers through entry points of its own. The binding loads the same file (through a link in
// the drivers folder), and the loader maps one file once, so both share state. Each fake exports
// <Prefix>_Log and <Prefix>_Reset.

#include <dlfcn.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/translation.h"

namespace mx::test {

class FakeCallLog {
public:
    FakeCallLog(const char* path, const std::string& prefix) : m_handle(dlopen(path, RTLD_NOW | RTLD_LOCAL))
    {
        EXPECT_NE(m_handle, nullptr) << dlerror();
        m_log = Sym<const char* (*)()>((prefix + "_Log").c_str());
        if (auto reset = Sym<void (*)()>((prefix + "_Reset").c_str()))
            reset();
    }
    ~FakeCallLog()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    FakeCallLog(const FakeCallLog&) = delete;
    FakeCallLog& operator=(const FakeCallLog&) = delete;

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

    template <class F> F Sym(const char* name)
    {
        auto f = reinterpret_cast<F>(m_handle ? dlsym(m_handle, name) : nullptr);
        EXPECT_NE(f, nullptr) << name;
        return f;
    }

private:
    void* m_handle;
    const char* (*m_log)() = nullptr;
    std::size_t m_taken = 0;
};

// Keeps the translation table built while alive (device pages caption their rows through it).
class ScopedTranslationTable {
public:
    ScopedTranslationTable() : m_built(!TranslationTableBuilt())
    {
        if (m_built)
            BuildTranslationTable();
    }
    ~ScopedTranslationTable()
    {
        if (m_built)
            FreeTranslationTable();
    }
    ScopedTranslationTable(const ScopedTranslationTable&) = delete;
    ScopedTranslationTable& operator=(const ScopedTranslationTable&) = delete;

private:
    bool m_built;
};

} // namespace mx::test
