// The artwork compiled into the program, decoded as the PNG it is: no image-format plugin is asked
// what the file is, nor loaded, on the way to the first frame.
#pragma once

#include <QImage>
#include <QString>

namespace platform::qt {

// The PNG at `resource` (":/art/…") as ARGB32, pixel for pixel as the file holds it; a null image
// when there is no such resource or it is not a PNG that decodes.
QImage ReadPng(const QString& resource);

}  // namespace platform::qt
