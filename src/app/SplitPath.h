// Splits a path into folder, file name and extension.
#pragma once

#include <string>

namespace Vennatrope {

// Walks the path backwards (never looking at its first character): each dot sets `ext` to the
// text after it and cuts the path there; the first separator ("/" or "\") sets `name` to the
// text after it, cuts there and ends the walk; `folder` gets what remains. An empty path sets
// nothing; an output the path does not reach keeps its value.
void splitPath(const std::string& path, std::string& folder, std::string& name, std::string& ext);

}  // namespace Vennatrope
