// Where the running program lives.
#pragma once

#include <string>

namespace Vennatrope {

// Full path of the running executable; empty when the system does not tell.
std::string executablePath();

}  // namespace Vennatrope
