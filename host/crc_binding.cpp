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

// Why the loader refused a library, in the operator's words (the loader's own text is English).
std::string last_dl_error() {
    const char* raw = ::dlerror();
    const std::string text = raw != nullptr ? raw : "";
    auto says = [&](const char* words) { return text.find(words) != std::string::npos; };
    if (says("No such file or directory")) return "找不到这个文件";
    if (says("Permission denied")) return "没有权限读取它";
    if (says("wrong ELF class")) return "它不是本机可用的库（位数不符）";
    if (says("invalid ELF header") || says("file too short") || says("not a dynamic")) return "它不是库文件";
    if (says("undefined symbol") || says("version")) return "它需要的其它库或函数不全";
    return "系统不能加载它";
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
                if (handle_ == nullptr) tried = "在本程序旁边：" + last_dl_error() + "；在系统的库中：";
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
            *error = "校验库 " + library_ + " 中没有函数 " + kFunction;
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
