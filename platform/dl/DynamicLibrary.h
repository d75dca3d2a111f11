#pragma once
// Libraries loaded by name at run time (frame decoder, network-scanner streamer, card-reader SDK, photo
// decoder). A name such as "termb" loads "libtermb.so" from the executable's folder
// (platform::ExecutableDir), never from the search path, so a library of that name elsewhere is not picked up
// by accident. The library stays loaded while the object lives. Not copyable; movable.
#include <string>

namespace platform {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;

    // Loads lib<name>.so from the executable's folder. False (with Error() set) when it cannot be loaded.
    bool Load(const std::string& name);
    // Loads a library by its full path.
    bool LoadPath(const std::string& path);
    void Unload();
    bool IsLoaded() const { return handle_ != nullptr; }

    // Address of an exported symbol, or nullptr when it is missing or nothing is loaded.
    void* Symbol(const char* name) const;
    template <typename Fn>
    Fn Function(const char* name) const {
        return reinterpret_cast<Fn>(Symbol(name));
    }

    const std::string& Error() const { return error_; }
    static std::string PathFor(const std::string& name);

private:
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace platform
