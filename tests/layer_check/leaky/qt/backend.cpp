// A backend may use its toolkit.
#include <QWidget>
