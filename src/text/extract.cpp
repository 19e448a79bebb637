#include "text/extract.h"

#include <bit>
#include <cstring>

#include "text/ascii.h"
#include "text/hooks.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define KESTREL_HAVE_SSE2 1
#endif

namespace kestrel {

namespace {

constexpr size_t kNotFound = static_cast<size_t>(-1);

bool isAsciiLetter(unsigned char b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

// (b | orMask) == value exactly when b equals the needle byte under the case rule: setting bit
// 0x20 folds only a letter onto its other case.
struct ByteMatcher {
    unsigned char orMask;
    unsigned char value;
};

ByteMatcher matcherFor(unsigned char c, bool ignoreCase) {
    if (ignoreCase && isAsciiLetter(c)) return {0x20, static_cast<unsigned char>(c | 0x20)};
    return {0, c};
}

bool sameBytes(const unsigned char* a, const unsigned char* b, size_t m, bool ignoreCase) {
    if (!ignoreCase) return std::memcmp(a, b, m) == 0;
    for (size_t k = 0; k < m; ++k) {
        if (asciiLower(a[k]) != asciiLower(b[k])) return false;
    }
    return true;
}

// Tells whether candidate places, asked in increasing order, are character boundaries as seen
// when stepping from the start of the search. A byte below 0x80 is never a lead byte, so the
// place after it is always a boundary; only the run of high bytes just before a candidate
// matters, and never further back than the last place already settled.
class BoundaryTracker {
  public:
    BoundaryTracker(const unsigned char* text, size_t start) : text_(text), known_(start) {}

    bool isBoundary(size_t c) {
        size_t j = c;
        while (j > known_ && text_[j - 1] >= 0x80) --j;
        const bool boundary = (c - j) % 2 == 0;
        known_ = boundary ? c : c + 1;
        return boundary;
    }

  private:
    const unsigned char* text_;
    size_t known_;
};

// First match of the needle (m >= 1) at or after `from` that begins on a character boundary.
size_t findFrom(const unsigned char* t, size_t n, size_t from, const unsigned char* needle,
                size_t m, bool ignoreCase) {
    if (from >= n || n - from < m) return kNotFound;
    const ByteMatcher first = matcherFor(needle[0], ignoreCase);
    const ByteMatcher lastByte = matcherFor(needle[m - 1], ignoreCase);
    BoundaryTracker boundaries(t, from);
    const size_t last = n - m;  // the last place a match can begin
    size_t i = from;
#ifdef KESTREL_HAVE_SSE2
    // Compare the needle's first and last bytes at 16 places at once; only places where both
    // agree are verified in full.
    const __m128i fm = _mm_set1_epi8(static_cast<char>(first.orMask));
    const __m128i fv = _mm_set1_epi8(static_cast<char>(first.value));
    const __m128i lm = _mm_set1_epi8(static_cast<char>(lastByte.orMask));
    const __m128i lv = _mm_set1_epi8(static_cast<char>(lastByte.value));
    while (i <= last && last - i >= 15) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + m - 1));
        const __m128i eq = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, fm), fv),
                                         _mm_cmpeq_epi8(_mm_or_si128(b, lm), lv));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(eq));
        while (mask != 0) {
            const size_t c = i + static_cast<size_t>(std::countr_zero(mask));
            if (sameBytes(t + c, needle, m, ignoreCase) && boundaries.isBoundary(c)) return c;
            mask &= mask - 1;
        }
        i += 16;
    }
#endif
    for (; i <= last; ++i) {
        if ((t[i] | first.orMask) != first.value) continue;
        if ((t[i + m - 1] | lastByte.orMask) != lastByte.value) continue;
        if (sameBytes(t + i, needle, m, ignoreCase) && boundaries.isBoundary(i)) return i;
    }
    return kNotFound;
}

const unsigned char* bytes(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

int findText(std::string_view text, std::string_view needle, int start, bool ignoreCase) {
    const size_t n = text.size();
    const size_t from = start <= 1 ? 0 : static_cast<size_t>(start) - 1;
    if (from >= n) return -1;
    if (needle.empty()) return 1;
    const size_t at = findFrom(bytes(text), n, from, bytes(needle), needle.size(), ignoreCase);
    return at == kNotFound ? -1 : static_cast<int>(at + 1);
}

std::string midText(std::string_view text, int start, int count) {
    if (start < 1 || count <= 0) return {};
    const auto from = static_cast<size_t>(start) - 1;
    if (from >= text.size()) return {};
    return std::string(text.substr(from, static_cast<size_t>(count)));
}

std::string trimSpaces(std::string_view text) {
    const unsigned char* t = bytes(text);
    const size_t n = text.size();
    auto spaceLength = [&](size_t i) -> size_t {
        if (t[i] == 0x20) return 1;
        if (t[i] == 0xA1 && i + 1 < n && t[i + 1] == 0xA1) return 2;
        return 0;
    };
    size_t begin = 0;
    while (begin < n) {
        const size_t len = spaceLength(begin);
        if (len == 0) break;
        begin += len;
    }
    // Walk by characters so that a trailing A1 A1 that is really the second byte of one
    // character and the first of the next is not taken for a full-width space.
    size_t end = begin;
    for (size_t i = begin; i < n;) {
        const size_t len = spaceLength(i);
        if (len != 0) {
            i += len;
            continue;
        }
        i += (t[i] >= 0x80 && i + 1 < n) ? 2 : 1;
        end = i;
    }
    return std::string(text.substr(begin, end - begin));
}

std::string replaceAll(std::string_view text, std::string_view what, std::string_view by) {
    if (text.empty() || what.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        // Every place the walk reaches is a character boundary, so searching from it steps
        // exactly as the walk would.
        const size_t at = findFrom(bytes(text), text.size(), i, bytes(what), what.size(), false);
        if (at == kNotFound) break;
        out.append(text.substr(i, at - i));
        out.append(by);
        i = at + what.size();
    }
    if (i < text.size()) out.append(text.substr(i));
    return out;
}

std::string extractBetween(std::string_view source, std::string_view left, std::string_view right,
                           int start, bool ignoreCase) {
    const std::string l = replaceAll(left, kQuotePlaceholder, "\"");
    const std::string r = replaceAll(right, kQuotePlaceholder, "\"");
    int p = findText(source, l, start, ignoreCase);
    if (p != -1) p += static_cast<int>(l.size());
    const int q = findText(source, r, p, ignoreCase);
    if (p == -1 || q == -1) return {};
    return midText(source, p, q - p);
}

int extractAllBetween(std::string_view source, std::string_view left, std::string_view right,
                      TextList& list, bool caseSensitive, int maxLength, std::string_view prefix,
                      std::string_view suffix, bool includeLeft, bool includeRight, int start) {
    list.clear();
    // An empty left marker would be found at the same place forever.
    if (left.empty()) return 0;
    const bool fold = !caseSensitive;
    const int leftLength = static_cast<int>(left.size());
    // After a piece of nothing but spaces the next left marker may lie inside that piece (when
    // it begins with a space), and its right marker is then the same one again. The last right
    // search is kept so such a run is not scanned once per left marker: a search from a place
    // that the last one stepped over, at or before what it found, finds the same. That happens
    // only after a blank piece (any other moves the position past its right marker), and the
    // rest of a blank piece from such a place is blank too.
    size_t rightFrom = kNotFound;
    size_t rightAt = kNotFound;
    BoundaryTracker rightSteps(bytes(source), 0);
    auto findRight = [&](int from, bool& reused) -> int {
        reused = false;
        const size_t at = from <= 1 ? 0 : static_cast<size_t>(from) - 1;
        if (right.empty() || at >= source.size()) return findText(source, right, from, fold);
        reused =
            rightAt != kNotFound && at >= rightFrom && at <= rightAt && rightSteps.isBoundary(at);
        if (!reused) {
            rightFrom = at;
            rightAt = findFrom(bytes(source), source.size(), at, bytes(right), right.size(), fold);
            rightSteps = BoundaryTracker(bytes(source), at);
        }
        return rightAt == kNotFound ? -1 : static_cast<int>(rightAt + 1);
    };
    int pos = start;
    for (;;) {
        const int d = findText(source, left, pos, fold);
        if (d == -1) break;
        bool reused = false;
        const int e = findRight(d + leftLength, reused);
        if (e == -1) break;
        pos = d + leftLength;
        std::string piece;
        if (!reused) {
            const std::string_view raw =
                e > pos ? source.substr(static_cast<size_t>(pos) - 1, static_cast<size_t>(e - pos))
                        : std::string_view();
            piece = trimSpaces(raw);
            piece.insert(0, prefix);
            piece.append(suffix);
        }
        if (!piece.empty()) {
            if (includeLeft) piece.insert(0, left);
            if (includeRight) piece.append(right);
            if (maxLength != 0) {
                if (static_cast<int>(piece.size()) < maxLength) list.push_back(std::move(piece));
                pumpMessages();
            } else {
                list.push_back(std::move(piece));
            }
            // An empty right marker is found before the left one; moving back there would
            // find the same pair again without end.
            if (e <= d) break;
            pos = e;
        }
        pumpMessages();
    }
    return static_cast<int>(list.size());
}

bool isAllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace kestrel
