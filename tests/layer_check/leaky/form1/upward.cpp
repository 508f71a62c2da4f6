// The form reaching up into its host; the layer check must reject it.
#include "host/form_host.h"
