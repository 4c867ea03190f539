// SelfTest.cpp - the exported self-test entry.
#include "kad/kad.h"

extern "C" KAD_C_API int testKaD(void) { return 0; }
