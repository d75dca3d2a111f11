/*
 * Opens shared libraries with dlopen, looks up symbols with dlsym and closes them with dlclose;
 * each object owns one handle and the text of its last load failure.
 */
#include "DynamicLibrary.h"

#include <dlfcn.h>

#include <utility>

#include "Paths.h"

namespace platform {

DynamicLibrary::~DynamicLibrary() {
    Unload();
}

// Leaves other with a null handle, so its destructor does not close the library.
DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    if (this != &other) {
        Unload();
        handle_ = std::exchange(other.handle_, nullptr);
        error_ = std::move(other.error_);
    }
    return *this;
}

std::string DynamicLibrary::PathFor(const std::string& name) {
    return JoinPath(ExecutableDir(), "lib" + name + ".so");
}

bool DynamicLibrary::Load(const std::string& name) {
    return LoadPath(PathFor(name));
}

bool DynamicLibrary::LoadPath(const std::string& path) {
    // Closes any earlier library first; when loading fails, the handle stays null.
    Unload();
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* e = ::dlerror();
        // dlerror can return null, so a message built from the path takes its place.
        error_ = e ? e : "cannot load " + path;
        return false;
    }
    error_.clear();
    return true;
}

void DynamicLibrary::Unload() {
    if (handle_ != nullptr) {
        ::dlclose(handle_);
        handle_ = nullptr;
    }
}

void* DynamicLibrary::Symbol(const char* name) const {
    if (handle_ == nullptr || name == nullptr) return nullptr;
    ::dlerror();
    return ::dlsym(handle_, name);
}

}  // namespace platform
