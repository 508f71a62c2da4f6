// The host reaching into a backend; the layer check must reject it.
#include "qt/services.h"
