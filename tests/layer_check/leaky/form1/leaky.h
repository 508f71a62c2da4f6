// A portable-layer header that wrongly reaches for a toolkit; the layer check must reject it.
#pragma once
#include <QWidget>
