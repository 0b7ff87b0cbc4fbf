// What can stop vorel before it works: each check gives, when it refuses, the line for standard
// error and the clerk's reason in Chinese, naming the file, for the box the desktop shows. The
// checks that create nothing run first, so that a refused start leaves nothing behind.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace app {

struct StartRefusal {
    std::string line;    // for standard error, after "vorel: " (English, as the logs have it)
    std::string what;    // what could not be used, as the clerk calls it ("数据库文件")
    std::string file;    // the file it concerns; empty where it is the system
    std::string reason;  // the clerk's words (Chinese)
};

// The box's text: what could not be used, the file, the reason, and that the program ends.
std::string refusal_box_text(const StartRefusal& refusal);

// The GBK conversion every text is stored through.
std::optional<StartRefusal> check_gbk();

// Loads the host settings from `path` (defaults for what is missing or bad; those problems go to
// standard error). Refused only when a file named on the command line (`named`) cannot be used.
std::optional<StartRefusal> load_start_settings(const std::filesystem::path& path, bool named);

// An operator script that cannot be read.
std::optional<StartRefusal> check_script(const std::string& script);

// The folder a script's prints go to: one that is there must be a folder this program may write
// in; one that is not must be makeable in the nearest folder above it that is there. Makes
// nothing; the folder is made once every check has passed.
std::optional<StartRefusal> check_print_folder(const std::filesystem::path& path);

// Opens (and on first use creates) the database; *fresh tells whether it was made now.
std::optional<StartRefusal> open_start_database(const std::string& target, bool* fresh);

// The clerk's words for a reason the lower layers give in English (the database's and the
// settings file's refusals, the system's error texts); a reason it does not know reads as a
// general one of `fallback`.
std::string chinese_reason(std::string_view english, std::string_view fallback);

}  // namespace app
