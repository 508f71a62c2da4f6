// The host may build on every layer below it.
#include "form1/form1.h"
#include "platform/effects.h"
