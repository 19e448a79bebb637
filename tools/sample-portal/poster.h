// Poster images drawn by the portal: one distinct picture per title, PNG or JPEG.
#pragma once

#include <string>
#include <string_view>

#include "sample-portal/catalogue.h"

namespace kestrel {

inline constexpr int kPosterWidth = 130;
inline constexpr int kPosterHeight = 182;

// The encoded image; `serial` makes it distinct (its bits are drawn as a bar). The caption is
// drawn only when a QGuiApplication exists, since text needs the font database.
std::string drawPoster(int serial, std::string_view caption, PosterFormat format);

}  // namespace kestrel
