// One backend reaching into the other; the layer check must reject it.
#include "win32/services.h"
