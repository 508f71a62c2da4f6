// A contract header that leaks a toolkit type.
#pragma once
#include <QtCore/QString>
