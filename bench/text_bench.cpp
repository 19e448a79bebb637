// Text utilities on a realistic 2 MB GBK catalogue page, each beside its baseline:
// findText beside std::string_view::find and memmem, utf8ToGbk beside raw ICU, the two list
// extractions, including the worst case of regexAllBetween (left markers, no right one), the
// poster addresses on a normal and on a hostile list block beside the regex form they replace,
// and the edition 1.3 join of a 3 MB listing beside joining by putting each tag in front.
#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>

#include <cstring>
#include <string>
#include <vector>

#include "pages/play_line_page.h"
#include "pattern_oracle.h"
#include "text/codepage.h"
#include "text/extract.h"
#include "text/pattern.h"

namespace {

using namespace kestrel;

const char* const kWords[] = {"电视剧", "古装", "爱情", "都市", "悬疑", "主演", "导演", "更新至",
                              "集",     "高清", "剧情", "简介", "年代", "喜剧", "动作", "科幻"};

// One catalogue list item, as the portal writes it.
std::string listItem(int i) {
    const std::string id = std::to_string(100000 + i);
    std::string title = std::string(kWords[i % 16]) + kWords[(i / 16) % 16] + std::to_string(i);
    return "<li class=\"p-item\">\n  <a href=\"/detail/" + id + ".html\" title=\"" + title +
           "\">\n    <img src=\"http://img.portal.test/poster/" + id + ".jpg\" alt=\"" + title +
           "\" width=\"160\" height=\"230\">\n  </a>\n" +
           "  <p class=\"p-name\"><a href=\"/detail/" + id + ".html\">" + title +
           "</a></p>\n  <p class=\"p-actor\">主演：" + kWords[(i + 3) % 16] + kWords[(i + 5) % 16] +
           " " + kWords[(i + 7) % 16] + "</p>\n  <span class=\"p-update\">更新至" +
           std::to_string(i % 40 + 1) + "集</span>\n</li>\n";
}

std::string listBlockUtf8(int items) {
    std::string block = "<ul class=\"p-list\">\n";
    for (int i = 0; i < items; ++i) block += listItem(i);
    return block + "</ul>\n";
}

// About 2 MB once in GBK: head, navigation, the list block, many paragraphs of synopses and
// scripts, and the footer marker near the very end.
std::string pageUtf8() {
    std::string page =
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>电视剧 - 分类</title>\n"
        "<link rel=\"stylesheet\" href=\"/static/main.css\">\n</head>\n<body>\n"
        "<div class=\"nav\"><a href=\"/tv/\">电视剧</a> <a href=\"/movie/\">电影</a></div>\n";
    page += listBlockUtf8(1000);
    int i = 0;
    while (page.size() < 2'900'000) {  // UTF-8 Chinese shrinks by a third in GBK
        page += "<div class=\"synopsis\"><h3>" + std::string(kWords[i % 16]) + "</h3><p>";
        for (int w = 0; w < 40; ++w) page += kWords[(i * 7 + w) % 16];
        page += "，Episode " + std::to_string(i) + " of the Series.</p></div>\n";
        if (i % 50 == 0) page += "<script>var data_" + std::to_string(i) + " = {id: 1};</script>\n";
        ++i;
    }
    return page + "<div class=\"footer\">版权所有</div>\n</body>\n</html>\n";
}

const std::string& utf8Page() {
    static const std::string page = pageUtf8();
    return page;
}

const std::string& gbkPage() {
    static const std::string page = utf8ToGbk(utf8Page());
    return page;
}

const std::string kFooter = "<div class=\"footer\">";
const std::string kFooterCaps = "<DIV CLASS=\"FOOTER\">";

void BM_FindText_Exact(benchmark::State& state) {
    const std::string& page = gbkPage();
    for (auto _ : state) benchmark::DoNotOptimize(findText(page, kFooter));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_FindText_Exact);

void BM_FindText_IgnoreCase(benchmark::State& state) {
    const std::string& page = gbkPage();
    for (auto _ : state) benchmark::DoNotOptimize(findText(page, kFooterCaps, 1, true));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_FindText_IgnoreCase);

void BM_Baseline_StringViewFind(benchmark::State& state) {
    const std::string_view page = gbkPage();
    for (auto _ : state) benchmark::DoNotOptimize(page.find(kFooter));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_Baseline_StringViewFind);

void BM_Baseline_Memmem(benchmark::State& state) {
    const std::string& page = gbkPage();
    for (auto _ : state) {
        benchmark::DoNotOptimize(memmem(page.data(), page.size(), kFooter.data(), kFooter.size()));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_Baseline_Memmem);

void BM_Utf8ToGbk(benchmark::State& state) {
    const std::string& page = utf8Page();
    for (auto _ : state) benchmark::DoNotOptimize(utf8ToGbk(page));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_Utf8ToGbk);

// One call that opens both converters, converts and closes them.
void BM_Baseline_IcuConvert(benchmark::State& state) {
    const std::string& page = utf8Page();
    std::vector<char> out(page.size() * 2 + 16);
    for (auto _ : state) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n =
            ucnv_convert("windows-936", "UTF-8", out.data(), static_cast<int32_t>(out.size()),
                         page.data(), static_cast<int32_t>(page.size()), &status);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_Baseline_IcuConvert);

// Converters already open and buffers already there: the least any conversion can cost.
void BM_Baseline_IcuTwoStepPreopened(benchmark::State& state) {
    const std::string& page = utf8Page();
    UErrorCode status = U_ZERO_ERROR;
    UConverter* utf8 = ucnv_open("UTF-8", &status);
    UConverter* gbk = ucnv_open("windows-936", &status);
    ucnv_setFallback(gbk, true);
    std::vector<UChar> units(page.size() + 1);
    std::vector<char> out(page.size() * 2 + 16);
    for (auto _ : state) {
        status = U_ZERO_ERROR;
        const int32_t u = ucnv_toUChars(utf8, units.data(), static_cast<int32_t>(units.size()),
                                        page.data(), static_cast<int32_t>(page.size()), &status);
        const int32_t n = ucnv_fromUChars(gbk, out.data(), static_cast<int32_t>(out.size()),
                                          units.data(), u, &status);
        benchmark::DoNotOptimize(n);
    }
    ucnv_close(utf8);
    ucnv_close(gbk);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_Baseline_IcuTwoStepPreopened);

const std::string& gbkListBlock() {
    static const std::string block = utf8ToGbk(listBlockUtf8(1000));
    return block;
}

void BM_ExtractAllBetween_ListBlock(benchmark::State& state) {
    const std::string& block = gbkListBlock();
    TextList list;
    for (auto _ : state) {
        benchmark::DoNotOptimize(extractAllBetween(block, "<p class=\"p-name\">", "</p>", list));
    }
    state.counters["items"] = static_cast<double>(list.size());
}
BENCHMARK(BM_ExtractAllBetween_ListBlock);

void BM_RegexAllBetween_ListBlock(benchmark::State& state) {
    const std::string& block = gbkListBlock();
    TextList list;
    for (auto _ : state) {
        benchmark::DoNotOptimize(regexAllBetween(block, "<p class=\"p-name\">", "</p>", list));
    }
    state.counters["items"] = static_cast<double>(list.size());
}
BENCHMARK(BM_RegexAllBetween_ListBlock);

// range(0) megabytes of page text holding 1,000 left markers and no right marker.
void BM_RegexAllBetween_NoRightMarker(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0)) << 20;
    const std::string& source = gbkPage();
    std::string text;
    text.reserve(size + 64);
    const size_t gap = size / 1000;
    while (text.size() < size) {
        const size_t at = text.size() % (source.size() - gap);
        text.append(source, at, gap - 8);
        text += "<li>";
    }
    TextList list;
    for (auto _ : state) {
        benchmark::DoNotOptimize(regexAllBetween(text, "<li>", "</never>", list));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_RegexAllBetween_NoRightMarker)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_ExtractImageSources_ListBlock(benchmark::State& state) {
    const std::string& block = gbkListBlock();
    size_t items = 0;
    for (auto _ : state) {
        TextList list;
        benchmark::DoNotOptimize(extractImageSources(block, list));
        items = list.size();
    }
    state.counters["items"] = static_cast<double>(items);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(block.size()));
}
BENCHMARK(BM_ExtractImageSources_ListBlock);

// The regex form of the scan, through RegexObject: the baseline the scan must beat.
void BM_Baseline_ImageSourcesRegex_ListBlock(benchmark::State& state) {
    const std::string& block = gbkListBlock();
    size_t items = 0;
    for (auto _ : state) {
        TextList list;
        benchmark::DoNotOptimize(test::oracle::extractImageSources(block, list));
        items = list.size();
    }
    state.counters["items"] = static_cast<double>(items);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(block.size()));
}
BENCHMARK(BM_Baseline_ImageSourcesRegex_ListBlock);

// range(0) kilobytes of 4 KB lines, each full of "<img" and "src=" whose values never close
// with a quote, and ending in ">": every "src" is a candidate and none qualifies.
std::string hostileImageBlock(size_t kilobytes) {
    std::string line;
    while (line.size() < 4095) line += "<img src=src=x";
    line.resize(4095);
    line += ">";
    std::string block;
    block.reserve(kilobytes * 1024 + line.size() + 1);
    while (block.size() < kilobytes * 1024) block.append(line).append("\n");
    return block;
}

void BM_ExtractImageSources_Hostile(benchmark::State& state) {
    const std::string block = hostileImageBlock(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        TextList list;
        benchmark::DoNotOptimize(extractImageSources(block, list));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(block.size()));
}
BENCHMARK(BM_ExtractImageSources_Hostile)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

// The regex form on the same block: quadratic in each line, seconds per megabyte, so it runs
// once on the smaller block only.
void BM_Baseline_ImageSourcesRegex_Hostile(benchmark::State& state) {
    const std::string block = hostileImageBlock(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        TextList list;
        benchmark::DoNotOptimize(test::oracle::extractImageSources(block, list));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(block.size()));
}
BENCHMARK(BM_Baseline_ImageSourcesRegex_Hostile)
    ->Arg(1024)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The option tags of a 3 MB listing page: one play line a tag.
const TextList& listingTags() {
    static const TextList tags = [] {
        std::string page;
        for (int i = 0; page.size() < (3u << 20); ++i) {
            page += "<option value=\"http://line-" + std::to_string(i) + ".parse.test/jx/?url=\">" +
                    utf8ToGbk("线路") + std::to_string(i) + "</option>\r\n";
        }
        TextList found;
        extractOptionTags(page, found);
        return found;
    }();
    return tags;
}

void BM_JoinTagsLastFirst_Listing(benchmark::State& state) {
    const TextList& tags = listingTags();
    for (auto _ : state) benchmark::DoNotOptimize(joinTagsLastFirst(tags));
    state.counters["tags"] = static_cast<double>(tags.size());
}
BENCHMARK(BM_JoinTagsLastFirst_Listing)->Unit(benchmark::kMillisecond);

// Each tag put in front of the text so far, as edition 1.3 first joined them: the whole text is
// copied again for every tag.
void BM_Baseline_JoinByPrepending_Listing(benchmark::State& state) {
    const TextList& tags = listingTags();
    for (auto _ : state) {
        std::string joined;
        for (const std::string& tag : tags) joined = tag + "\r\n" + joined;
        benchmark::DoNotOptimize(joined);
    }
    state.counters["tags"] = static_cast<double>(tags.size());
}
BENCHMARK(BM_Baseline_JoinByPrepending_Listing)->Iterations(1)->Unit(benchmark::kMillisecond);

// The whole cut of edition 1.3 after the fetch: join and option values.
void BM_PlayLinesLastFirst_Listing(benchmark::State& state) {
    const TextList& tags = listingTags();
    for (auto _ : state) benchmark::DoNotOptimize(playLinesLastFirst(tags));
    state.counters["tags"] = static_cast<double>(tags.size());
}
BENCHMARK(BM_PlayLinesLastFirst_Listing)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
