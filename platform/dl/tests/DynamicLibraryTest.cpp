/*
 * Tests that DynamicLibrary loads the fake plugin by its bare name and calls its function, that a
 * move leaves the source unloaded, and that the same load fails with an error text once the
 * executable folder is pointed elsewhere.
 */
#include "DynamicLibrary.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "Paths.h"

using platform::DynamicLibrary;

TEST(DynamicLibrary, LoadsFromTheExecutableFolderOnly) {
    DynamicLibrary lib;
    ASSERT_TRUE(lib.Load("dl_fake_plugin")) << lib.Error();
    auto fn = lib.Function<int (*)()>("FakePluginAnswer");
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn(), 42);
    EXPECT_EQ(lib.Symbol("Missing"), nullptr);

    DynamicLibrary moved(std::move(lib));
    EXPECT_FALSE(lib.IsLoaded());
    EXPECT_TRUE(moved.IsLoaded());

    ::setenv("ORVANE_EXE_DIR", "/nonexistent", 1);
    DynamicLibrary elsewhere;
    EXPECT_FALSE(elsewhere.Load("dl_fake_plugin"));
    EXPECT_FALSE(elsewhere.Error().empty());
    EXPECT_EQ(elsewhere.Symbol("FakePluginAnswer"), nullptr);
    ::unsetenv("ORVANE_EXE_DIR");
}
