// Named shared memory: creation by one side, whole mapping by the other, and the name rules.
#include "SharedMemory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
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

// The other side may resize its object after it was opened: texts are written within its size then.
TEST(SharedMemoryTest, TextsAreWrittenWithinTheSizeTheObjectHasNow) {
    const std::string name = UniqueName("resized");
    SharedMemory creator;
    ASSERT_TRUE(creator.Create(name, 64));
    SharedMemory writer;
    ASSERT_TRUE(writer.Open(name));
    const int fd = ::shm_open(SharedMemory::ObjectName(name).c_str(), O_RDWR, 0);
    ASSERT_GE(fd, 0);
    const auto object = [fd](size_t n) {
        std::string bytes(n, '?');
        bytes.resize(static_cast<size_t>(std::max<ssize_t>(::pread(fd, bytes.data(), n, 0), 0)));
        return bytes;
    };

    EXPECT_EQ(writer.WriteText("grown"), std::optional<size_t>(5));
    EXPECT_EQ(object(6), std::string("grown\0", 6));
    ASSERT_EQ(::ftruncate(fd, 8192), 0);
    EXPECT_EQ(writer.WriteText(std::string(5000, 'g')), std::optional<size_t>(5000));
    EXPECT_EQ(writer.Size(), 8192u);  // the view follows the object
    EXPECT_EQ(static_cast<const char*>(writer.Data())[4999], 'g');
    ASSERT_EQ(::ftruncate(fd, 4), 0);
    EXPECT_EQ(writer.WriteText("shrunk"), std::optional<size_t>(3));
    EXPECT_EQ(object(100), std::string("shr\0", 4));
    ASSERT_EQ(::ftruncate(fd, 0), 0);
    EXPECT_EQ(writer.WriteText("gone"), std::nullopt);
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(object(100), "");

    ASSERT_EQ(::ftruncate(fd, 16), 0);
    ::close(fd);
    SharedMemory reader;
    ASSERT_TRUE(reader.Open(name, false));
    EXPECT_EQ(reader.WriteText("x"), std::nullopt);  // opened for reading only
    EXPECT_EQ(SharedMemory().WriteText("x"), std::nullopt);
    EXPECT_TRUE(SharedMemory::Remove(name));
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
