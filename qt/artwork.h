// The artwork compiled into the program already decoded: nothing is read, decoded or asked of an
// image-format plugin on the way to the first frame.
#pragma once

#include <QImage>
#include <string_view>

namespace qt {

// The picture of that file of resources/ ("waktoria.png"), pixel for pixel as the file holds it:
// one of at most 256 colours, each opaque or fully transparent, with a colour table (Indexed8),
// else as ARGB32. A null image when the program has no such file.
QImage CompiledArtwork(std::string_view file);

}  // namespace qt
