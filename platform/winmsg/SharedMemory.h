#pragma once
// Named shared memory between programs of one user: the Linux stand-in for a named file mapping.
//
// A name such as "OrvaneImageDataMap" is a POSIX shared memory object "/orvane-<uid>-<name>", created
// with mode 0600. The program that creates the mapping decides its size; a program that opens it maps
// all of it, taking the size from the object itself (fstat), so a writer never goes past its end.
// Objects owned by another user are refused. Names may not be empty, longer than kMaxNameBytes, or
// hold '/' or NUL. Not copyable; movable. One object may be used from one thread at a time.
#include <cstddef>
#include <string>

namespace platform::winmsg {

class SharedMemory {
public:
    static constexpr size_t kMaxNameBytes = 200;

    SharedMemory() = default;
    ~SharedMemory();  // unmaps (the object itself stays until removed)
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;
    SharedMemory(SharedMemory&& other) noexcept;
    SharedMemory& operator=(SharedMemory&& other) noexcept;

    // Creates the object with size bytes (zero-filled) and maps it for reading and writing. False when it
    // exists already, size is 0, or it cannot be made.
    bool Create(const std::string& name, size_t size);
    // Maps an existing object whole, for writing or for reading only. False when it does not exist,
    // belongs to another user, is empty, or cannot be mapped.
    bool Open(const std::string& name, bool writable = true);
    // Unmaps the view.
    void Close();
    bool IsOpen() const { return data_ != nullptr; }

    void* Data() const { return data_; }
    size_t Size() const { return size_; }

    // True when an object of the name is there, also one this program may not map.
    static bool Exists(const std::string& name);
    // Removes the object's name (the creator's job); false when there is none.
    static bool Remove(const std::string& name);
    // The object name behind a mapping name; empty for a name that is refused.
    static std::string ObjectName(const std::string& name);

private:
    bool Map(int fd, bool writable);

    void* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace platform::winmsg
