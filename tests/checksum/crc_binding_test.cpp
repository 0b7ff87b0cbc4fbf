// The host's run-time binding of crccheck: found next to the host's libraries, and a clear
// error when the library or its function is missing.
#include "host/crc_binding.h"
#include "tests/checksum/temp_folder.h"

#include <gtest/gtest.h>

namespace {

TEST(CrcBinding, FindsTheLibraryBesideTheHostLibraries) {
    TempFolder folder;
    const std::string digits = folder.write("digits.txt", {'1', '2', '3', '4', '5', '6', '7', '8', '9'});
    std::string error;
    EXPECT_EQ(host::call_crccheck(digits, &error), std::optional<std::uint32_t>(0xCBF43926u)) << error;
    // A file that cannot be read is the function's own answer 0, not a failed binding.
    EXPECT_EQ(host::call_crccheck((folder.path() / "missing").string(), &error), std::optional<std::uint32_t>(0u));
    // A zero byte cuts the name short in the C call; it must not check another file.
    EXPECT_EQ(host::call_crccheck(digits + std::string(1, '\0') + "x", nullptr), std::optional<std::uint32_t>(0u));
}

TEST(CrcBinding, MissingLibraryOrFunctionIsReported) {
    struct Case {
        const char* library;
        const char* expected_text;
    };
    const Case cases[] = {
        {"/nonexistent/folder/libferrule.so", "不能加载校验库 /nonexistent/folder/libferrule.so：找不到这个文件"},
        {"/etc/hostname", "不能加载校验库 /etc/hostname：它不是库文件"},
        // A bare name is looked for beside the program first, then where the system keeps libraries.
        {"libferrule-not-installed.so",
         "不能加载校验库 libferrule-not-installed.so：在本程序旁边：找不到这个文件；在系统的库中：找不到这个文件"},
        // Found on the loader's path, but without the function.
        {"libm.so.6", "校验库 libm.so.6 中没有函数 crccheck"},
    };
    for (const auto& c : cases) {
        host::CrcCheckBinding binding(c.library);
        std::string error;
        EXPECT_EQ(binding.call("/etc/hostname", &error), std::nullopt) << c.library;
        EXPECT_EQ(error, c.expected_text);
        // Still failing, and quietly, on the next call when no text is wanted.
        EXPECT_EQ(binding.call("/etc/hostname", nullptr), std::nullopt) << c.library;
    }
}

}  // namespace
