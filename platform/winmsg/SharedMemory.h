#pragma once
// Named shared memory between programs of one user: the Linux stand-in for a named file mapping.
//
// A name such as "OrvaneImageDataMap" is a POSIX shared memory object "/orvane-<uid>-<name>", created
// with mode 0600. The program that creates the mapping decides its size, and may change it later; a
// program that opens it maps all of it, taking the size from the object itself (fstat). A view made
// before the other side shrank the object faults (SIGBUS) past the new end: a writer that cannot trust
// the other side writes with WriteText, never through Data(). Objects owned by another user are refused.
// Names may not be empty, longer than kMaxNameBytes, or hold '/' or NUL. Not copyable; movable. One
// object may be used from one thread at a time.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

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
    // Unmaps the view and lets go of the object.
    void Close();
    bool IsOpen() const { return data_ != nullptr; }

    void* Data() const { return data_; }
    size_t Size() const { return size_; }

    // Writes text and a terminating NUL at the start of the object, the text cut so that both fit the
    // size the object has now (read anew on every call). The bytes go through the object's descriptor,
    // so an object shrunk at the same moment cannot fault the writer (it grows back by what was written,
    // at most to its earlier size). The view is made anew when the size changed. The text bytes written;
    // nullopt when nothing is open, the object is empty now (the view is then closed), or writing failed.
    std::optional<size_t> WriteText(std::string_view text);

    // True when an object of the name is there, also one this program may not map.
    static bool Exists(const std::string& name);
    // Removes the object's name (the creator's job); false when there is none.
    static bool Remove(const std::string& name);
    // The object name behind a mapping name; empty for a name that is refused.
    static std::string ObjectName(const std::string& name);

private:
    // Maps fd whole, replacing the view; false (view unchanged) when it is empty or cannot be mapped.
    bool Map(int fd, bool writable);

    int fd_ = -1;
    bool writable_ = false;
    void* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace platform::winmsg
