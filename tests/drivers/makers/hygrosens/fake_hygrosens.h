#pragma once
// The test's own handle on a fake Hygrosens card library: its call log and its scripted cards. The binding
// loads the same file through a link in the drivers folder, and the loader maps one file once, so both share
// state.

#include <dlfcn.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace mx::test {

class FakeHygrosens {
public:
    explicit FakeHygrosens(const char* path) : m_handle(dlopen(path, RTLD_NOW | RTLD_LOCAL))
    {
        EXPECT_NE(m_handle, nullptr) << dlerror();
        log = sym<const char* (*)()>("FakeHt_Log");
        reset = sym<void (*)()>("FakeHt_Reset");
        setCard = sym<void (*)(std::int32_t, std::int32_t)>("FakeHt_SetCard");
        failSlot = sym<void (*)(std::int32_t, std::int32_t)>("FakeHt_FailSlot");
        setInputByte = sym<void (*)(std::int32_t)>("FakeHt_SetInputByte");
        setBlockFn = sym<void (*)(const std::uint8_t*, std::int32_t)>("FakeHt_SetBlock");
        if (reset)
            reset();
    }
    ~FakeHygrosens()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    FakeHygrosens(const FakeHygrosens&) = delete;
    FakeHygrosens& operator=(const FakeHygrosens&) = delete;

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
    // The calls since the last Take whose text starts with `prefix`.
    std::vector<std::string> Take(const std::string& prefix)
    {
        std::vector<std::string> out;
        for (auto& line : Take())
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }
    void setBlock(std::vector<std::uint8_t> bytes) { setBlockFn(bytes.data(), std::int32_t(bytes.size())); }

    const char* (*log)() = nullptr;
    void (*reset)() = nullptr;
    void (*setCard)(std::int32_t, std::int32_t) = nullptr;
    void (*failSlot)(std::int32_t, std::int32_t) = nullptr;
    void (*setInputByte)(std::int32_t) = nullptr;
    void (*setBlockFn)(const std::uint8_t*, std::int32_t) = nullptr;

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
