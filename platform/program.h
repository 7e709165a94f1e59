// Where the running program's own file is, so that it can find what was installed with it.
#pragma once
#include <string>

// The absolute path of the running program's executable; empty where it cannot be told.
std::string platform_program_path();
