/*
 * Passes once the test program builds and starts; checks nothing else.
 */
#include <gtest/gtest.h>
TEST(Shell, Builds) { SUCCEED(); }
