/* Compiled as C, and never run: the public header must not need C++. */
#include "jedecflash.h"
