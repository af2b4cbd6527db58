// The order of a MOPP split's records along a direction.
#pragma once

#include "collide/mopp/MoppPrimitiveRecord.h"

// In-place quicksort of records [lo, hi] by min, exchange for exchange as the plain scan loop of
// one partition pass after another: the order of equal records is part of the output, and the
// code bytes depend on it. Large ranges are sorted on several threads, to the same order.
void sortPrimitivesByMin(MoppPrimitiveRecord* records, int lo, int hi);
