#pragma once

// The NIF layer's types that the engine's operations take.
#include "nif/Nif.h"
