// Run-time binding of the checksum function crccheck of the library ferrule: the library is
// loaded by name the first time the function is called, as the list export expects, so the
// program starts and works without it until a checksum is needed.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace host {

// The CRC-32 of the file `path` (UTF-8) as crccheck of libferrule.so computes it; 0 when the
// file cannot be read whole, as crccheck itself reports it. The library is looked for next to
// the program's libraries (the folder of libvorel_host.so), then on the normal library search
// path, and bound on the first call. When the library or its function cannot be found the result
// is empty and *error (when given) holds a text naming what is missing; a later call tries again.
std::optional<std::uint32_t> call_crccheck(const std::string& path, std::string* error);

// One binding of crccheck to one library file, made on the first call and kept for the life of
// the object. call_crccheck uses one for the default library; tests name another file.
class CrcCheckBinding {
public:
    // `library` is a path, or a bare file name looked up as call_crccheck describes.
    explicit CrcCheckBinding(std::string library);
    ~CrcCheckBinding();
    CrcCheckBinding(const CrcCheckBinding&) = delete;
    CrcCheckBinding& operator=(const CrcCheckBinding&) = delete;

    std::optional<std::uint32_t> call(const std::string& path, std::string* error);

private:
    bool bind(std::string* error);

    std::string library_;
    std::mutex mutex_;  // guards the binding; the bound function itself may run concurrently
    void* handle_ = nullptr;
    unsigned long (*function_)(const char*) = nullptr;
};

}  // namespace host
