// Poster images drawn by the portal: one distinct picture per title, PNG or JPEG.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "sample-portal/catalogue.h"

namespace kestrel {

inline constexpr int kPosterWidth = 130;
inline constexpr int kPosterHeight = 182;

// Pixels of a giant poster, a picture a careless site sends at camera size.
inline constexpr int kGiantPosterWidth = 4000;
inline constexpr int kGiantPosterHeight = 6000;
// Bytes of an oversized poster: the real picture followed by padding, over the program's cap.
inline constexpr std::size_t kOversizedPosterBytes = 9u * 1024u * 1024u;

// The encoded image; `serial` makes it distinct (its bits are drawn as a bar). The caption is
// drawn only when a QGuiApplication exists, since text needs the font database. Another size
// draws the same picture stretched to it.
std::string drawPoster(int serial, std::string_view caption, PosterFormat format,
                       int width = kPosterWidth, int height = kPosterHeight);

}  // namespace kestrel
