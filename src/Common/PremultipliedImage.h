// The form every skin picture is kept in.
#pragma once

#include <QImage>

// Makes a decoded picture premultiplied ARGB32 on the calling thread. Qt
// converts pictures of more than 128k pixels on its global thread pool, which
// would start a pool of threads for one login background; the result is the
// same as QImage::convertToFormat's.
void ToPremultipliedArgb(QImage* image);
