// A platform header that reaches up into the countdown; the layer check must reject it.
#pragma once
#include "countdown/countdown.h"
