#pragma once

// Files of the source and build trees, found at run time from the test program's own place: no compile
// command carries the clone's absolute path, so a fresh clone reuses the compiler cache.

namespace mx::test {

// A file of the source tree the build was configured from ("" is the tree itself).
const char* SourcePath(const char* relative);
// A file of the build tree holding the running test program ("bin/marlivox40").
const char* BuildPath(const char* relative);
// The fake vendor library a test target builds (mx_fake_library): "mx_fake_ch341" → …/fakelibs/libmx_fake_ch341.so.
const char* FakeLibPath(const char* target);

} // namespace mx::test
