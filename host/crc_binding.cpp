// Binding crccheck by name with dlopen/dlsym.
#include "host/crc_binding.h"

#include <dlfcn.h>

namespace host {
namespace {

constexpr const char* kLibraryFile = "libferrule.so";
constexpr const char* kFunction = "crccheck";

// The folder of the shared object that holds this code (libvorel_host.so), with a trailing '/'.
std::string own_folder() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&own_folder), &info) == 0 || info.dli_fname == nullptr) return {};
    const std::string file = info.dli_fname;
    const auto slash = file.rfind('/');
    return slash == std::string::npos ? std::string{} : file.substr(0, slash + 1);
}

std::string last_dl_error() {
    const char* text = ::dlerror();
    return text != nullptr ? text : "原因不明";
}

}  // namespace

CrcCheckBinding::CrcCheckBinding(std::string library) : library_(std::move(library)) {}

CrcCheckBinding::~CrcCheckBinding() {
    if (handle_ != nullptr) ::dlclose(handle_);
}

bool CrcCheckBinding::bind(std::string* error) {
    if (function_ != nullptr) return true;
    if (handle_ == nullptr) {
        std::string tried;
        if (library_.find('/') == std::string::npos) {
            // A bare name: first next to our own library, then wherever the loader looks.
            const std::string beside = own_folder() + library_;
            if (beside != library_) {
                handle_ = ::dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
                if (handle_ == nullptr) tried = last_dl_error() + "; ";
            }
        }
        if (handle_ == nullptr) handle_ = ::dlopen(library_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            if (error != nullptr)
                *error = "不能加载校验库 " + library_ + "：" + tried + last_dl_error();
            return false;
        }
    }
    ::dlerror();
    void* symbol = ::dlsym(handle_, kFunction);
    if (symbol == nullptr) {
        if (error != nullptr)
            *error = "校验库 " + library_ + " 中没有函数 " + kFunction + "：" + last_dl_error();
        ::dlclose(handle_);
        handle_ = nullptr;
        return false;
    }
    function_ = reinterpret_cast<unsigned long (*)(const char*)>(symbol);
    return true;
}

std::optional<std::uint32_t> CrcCheckBinding::call(const std::string& path, std::string* error) {
    unsigned long (*function)(const char*) = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (!bind(error)) return std::nullopt;
        function = function_;
    }
    // The function takes a zero-terminated name: a path with a zero byte inside names no file
    // that could be opened, so it gets the answer of a file that cannot be opened.
    if (path.find('\0') != std::string::npos) return 0u;
    return static_cast<std::uint32_t>(function(path.c_str()));
}

std::optional<std::uint32_t> call_crccheck(const std::string& path, std::string* error) {
    static CrcCheckBinding binding(kLibraryFile);
    return binding.call(path, error);
}

}  // namespace host
