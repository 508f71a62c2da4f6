// A backend may use its toolkit and every portable layer.
#include <QWidget>

#include "host/form_host.h"
