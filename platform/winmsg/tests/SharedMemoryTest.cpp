// Named shared memory: creation by one side, whole mapping by the other, and the name rules.
#include "SharedMemory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

using platform::winmsg::SharedMemory;

namespace {

std::string UniqueName(const char* base) {
    return std::string(base) + "_" + std::to_string(::getpid());
}

TEST(SharedMemoryTest, TheOpenerMapsTheWholeObjectTheCreatorMade) {
    const std::string name = UniqueName("OrvaneImageDataMap");
    SharedMemory creator;
    ASSERT_TRUE(creator.Create(name, 100));
    EXPECT_EQ(creator.Size(), 100u);

    SharedMemory opener;
    ASSERT_TRUE(opener.Open(name));
    EXPECT_EQ(opener.Size(), 100u);
    std::memcpy(opener.Data(), "C:/scan/page1.jpg", 18);
    EXPECT_STREQ(static_cast<const char*>(creator.Data()), "C:/scan/page1.jpg");

    SharedMemory reader;
    ASSERT_TRUE(reader.Open(name, false));
    EXPECT_STREQ(static_cast<const char*>(reader.Data()), "C:/scan/page1.jpg");

    SharedMemory moved = std::move(opener);
    EXPECT_FALSE(opener.IsOpen());
    EXPECT_EQ(moved.Size(), 100u);

    EXPECT_FALSE(SharedMemory().Create(name, 10));  // exists already
    EXPECT_TRUE(SharedMemory::Exists(name));
    EXPECT_TRUE(SharedMemory::Remove(name));
    EXPECT_FALSE(SharedMemory::Exists(name));
    EXPECT_FALSE(SharedMemory().Open(name));
    EXPECT_FALSE(SharedMemory::Remove(name));
    // Views made before the removal stay usable.
    EXPECT_STREQ(static_cast<const char*>(reader.Data()), "C:/scan/page1.jpg");
}

TEST(SharedMemoryTest, RefusedNamesAndSizes) {
    const std::string tooLong(SharedMemory::kMaxNameBytes + 1, 'x');
    for (const std::string& name : {std::string(), std::string("a/b"), std::string("a\0b", 3), tooLong}) {
        EXPECT_EQ(SharedMemory::ObjectName(name), "");
        EXPECT_FALSE(SharedMemory().Create(name, 16));
        EXPECT_FALSE(SharedMemory().Open(name));
    }
    EXPECT_FALSE(SharedMemory().Create(UniqueName("empty"), 0));
    // an empty object is there but cannot be mapped
    const std::string empty = SharedMemory::ObjectName(UniqueName("empty"));
    const int fd = ::shm_open(empty.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_FALSE(SharedMemory().Open(UniqueName("empty")));
    EXPECT_TRUE(SharedMemory::Exists(UniqueName("empty")));
    EXPECT_TRUE(SharedMemory::Remove(UniqueName("empty")));
    EXPECT_FALSE(SharedMemory::Exists(""));
    EXPECT_FALSE(SharedMemory().Open(UniqueName("never made")));
    EXPECT_EQ(SharedMemory::ObjectName("Image"), "/orvane-" + std::to_string(::geteuid()) + "-Image");
}

}  // namespace
