/*
 * Reads the /proc/self/exe link; where it cannot be read, the path is empty.
 */
#include "platform/program.h"

#include <filesystem>
#include <system_error>

std::string platform_program_path() {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}
