// A portable-layer source that wrongly reaches for the Windows headers; the layer check must reject it.
#  include "windows.h"
