// The countdown reaching up into the form it serves; the layer check must reject it.
#include "form1/form1.h"
