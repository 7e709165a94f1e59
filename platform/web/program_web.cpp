#include "platform/program.h"

// The page preloads its show; nothing is installed beside it.
std::string platform_program_path() { return {}; }
