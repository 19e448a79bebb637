/*
 * Builds the fixed set of titles that the sample portal serves, and its list of play lines. In
 * each category the hand-made titles come first, then generated ones fill it up to 90, three pages
 * of 30. Nothing is random, so every run gives the same ids, names, page positions and poster
 * formats. The catalogue is built once, on first use, and is constant from then on, which is why
 * the lookup functions can hand out pointers into it.
 */
#include "sample-portal/catalogue.h"

#include <map>

namespace kestrel {

namespace {

// Generated names: a first word and a second word per category, and some titles in English.
struct Words {
    // Each category has 10 first and 9 second words, hence 90 different pairs, which is enough for
    // the titles it has to generate. A shorter list would make names repeat, and findTitleByName
    // would then find only the first of them.
    std::vector<std::string> first;
    std::vector<std::string> second;
    std::vector<std::string> latinFirst;
    std::vector<std::string> latinSecond;
};

const std::map<std::string, Words>& wordsByCategory() {
    static const std::map<std::string, Words> words = {
        {"dianshi",
         {{"青云", "锦绣", "烟雨", "长安", "江南", "风起", "明月", "白鹿", "紫禁", "云中"},
          {"往事", "人家", "传奇", "故事", "岁月", "风华", "旧梦", "春秋", "时光"},
          {"Silver", "Quiet", "Golden", "Hidden"},
          {"Valley", "House", "Years", "Road"}}},
        {"dianying",
         {{"赤色", "寂静", "孤独", "最后", "燃烧", "迷失", "无声", "破晓", "深海", "极地"},
          {"追踪", "边境", "归途", "密码", "行动", "风暴", "审判", "之城", "使命"},
          {"Dark", "Broken", "Final", "Crimson"},
          {"Signal", "Border", "Hour", "Mirror"}}},
        {"zongyi",
         {{"快乐", "奔跑", "极限", "美食", "音乐", "星光", "周末", "超级", "好声", "欢乐"},
          {"大本营", "挑战", "之旅", "课堂", "厨房", "舞台", "派对", "问答", "现场"},
          {"Happy", "Super", "Weekend", "Star"},
          {"Camp", "Quiz", "Stage", "Show"}}},
        {"dongman",
         {{"魔法", "机甲", "星际", "忍者", "精灵", "海贼", "火影", "妖怪", "少年", "猫咪"},
          {"学园", "战记", "物语", "冒险", "侦探", "王国", "之森", "日记", "英雄"},
          {"Tiny", "Space", "Magic", "Robo"},
          {"Heroes", "Friends", "Quest", "Planet"}}},
    };
    return words;
}

std::string synopsisOf(const std::string& title) {
    // Quotes of every kind, an ampersand and angle brackets: the attribute carries them escaped.
    return "《" + title + "》讲述了一段“不寻常”的旅程：他说 \"我们回家\"，她答 '好' & 笑了 <完>。";
}

PortalTitle make(std::string id, std::string category, std::string title, PageCharset charset) {
    PortalTitle t;
    t.id = std::move(id);
    t.category = std::move(category);
    t.title = std::move(title);
    // Built from t.title, because the text of the parameter was moved away on the line before.
    t.synopsis = synopsisOf(t.title);
    t.charset = charset;
    return t;
}

// The hand-made titles first on page 1 of their category: every episode scheme, its cross-cases
// and every charset.
std::vector<PortalTitle> specialTitles() {
    std::vector<PortalTitle> v;
    // Returns the new element so that the caller can set its blocks in the same statement. The
    // next add may reallocate the vector, so such a reference must not be used after it.
    auto add = [&](std::string id, std::string cat, std::string title, PageCharset cs) -> auto& {
        return v.emplace_back(make(std::move(id), std::move(cat), std::move(title), cs));
    };
    add("ds001", "dianshi", "长河往事", PageCharset::Gbk).numberedTabs = 40;
    add("ds002", "dianshi", "Blue Harbor", PageCharset::Gb2312).numberedTabs = 12;
    add("ds003", "dianshi", "山海之间", PageCharset::GbkCapitals).numberedTabs = 24;
    add("ds004", "dianshi", "雾城", PageCharset::Gbk).yearItems = 8;
    add("ds005", "dianshi", "Night Train", PageCharset::Gbk).siteLinks = 3;
    // No block at all: expectedEpisodes() gives 0 for this title.
    add("ds006", "dianshi", "无名之地", PageCharset::Gbk);
    {
        auto& t = add("ds007", "dianshi", "北纬十九度", PageCharset::Gbk);
        t.numberedTabs = 10;
        // One space short of the 20 that the marker needs, so the ten tabs stay unfound and
        // expectedEpisodes() falls through to the year list and gives 5.
        t.tabIndent = 19;
        t.yearItems = 5;
    }
    {
        auto& t = add("ds008", "dianshi", "跳号剧场", PageCharset::Gbk);
        t.numberedTabs = 6;
        t.tabsFromZero = true;
    }
    // Chinese markers never match the UTF-8 bytes of this page.
    add("ds009", "dianshi", "Unicode Street", PageCharset::Utf8).numberedTabs = 7;

    add("df001", "dianying", "星际归途", PageCharset::Utf8).filmLink = true;
    add("df002", "dianying", "The Last Lighthouse", PageCharset::Gbk).filmLink = true;
    add("df003", "dianying", "沉默的证人", PageCharset::Utf8);  // no film block
    add("df004", "dianying", "大漠孤烟", PageCharset::Gb2312).filmLink = true;
    add("df005", "dianying", "Paper Moon", PageCharset::GbkCapitals).filmLink = true;

    add("zy001", "zongyi", "欢乐周末夜", PageCharset::Gbk).yearItems = 16;
    add("zy002", "zongyi", "Star Kitchen", PageCharset::Gbk).numberedTabs = 10;
    add("zy003", "zongyi", "城市漫游记", PageCharset::Gb2312).siteLinks = 4;
    add("zy004", "zongyi", "一起来唱歌", PageCharset::Gbk);

    add("dm001", "dongman", "龙猫森林", PageCharset::Gbk).siteLinks = 3;
    add("dm002", "dongman", "Robot Kid", PageCharset::Gb2312).siteLinks = 5;
    add("dm003", "dongman", "小小航海士", PageCharset::Gbk).numberedTabs = 26;
    add("dm004", "dongman", "月光侦探团", PageCharset::GbkCapitals).yearItems = 6;
    add("dm005", "dongman", "空白画册", PageCharset::Gbk);
    return v;
}

std::vector<PortalTitle> buildTitles() {
    std::vector<PortalTitle> all;
    const char* prefixes[] = {"ds", "df", "zy", "dm"};
    std::vector<PortalTitle> specials = specialTitles();
    int c = 0;
    for (const char* cat : kCategories) {
        // at() throws on an unknown key, so a category added to kCategories needs its own words
        // here and, at the same position, its own entry in prefixes.
        const Words& w = wordsByCategory().at(cat);
        std::vector<PortalTitle> list;
        for (const auto& s : specials) {
            if (s.category == cat) list.push_back(s);
        }
        // Generated ids continue the numbering of the hand-made ones: nine dianshi titles take
        // ds001 to ds009, so the first generated one is ds010. This holds only while the hand-made
        // ids are numbered from 001 without gaps.
        int n = static_cast<int>(list.size());
        int serial = 0;
        while (n < kTitlesPerPage * kPagesPerCategory) {
            ++n;
            std::string title;
            // One title in seven is English: serial 3, 10, 17 and so on. k counts them, and the
            // first word changes fastest: in dianshi, serial 10 gives k = 1 and "Quiet Valley",
            // while k = 5 gives "Quiet House".
            if (serial % 7 == 3) {
                int k = serial / 7;
                title = w.latinFirst[k % w.latinFirst.size()] + " " +
                        w.latinSecond[(k / w.latinFirst.size()) % w.latinSecond.size()];
                // The 4 x 4 English words give 16 pairs; k = 16 would start over, so that title
                // ends in 2.
                if (k >= 16) title += " " + std::to_string(k / 16 + 1);
            } else {
                // The second word moves on once per full round of first words: in dianshi, serial
                // 12 takes first[2] and second[1], which gives 烟雨人家.
                title = w.first[serial % w.first.size()] +
                        w.second[(serial / w.first.size()) % w.second.size()];
            }
            ++serial;
            char id[16];
            std::snprintf(id, sizeof id, "%s%03d", prefixes[c], n);
            PortalTitle t;
            if (std::string(cat) == "dianying") {
                t = make(id, cat, title, n % 2 ? PageCharset::Utf8 : PageCharset::Gbk);
                t.filmLink = true;
            } else {
                t = make(id, cat, title, n % 3 ? PageCharset::Gbk : PageCharset::Gb2312);
                // Ranges from 4 to 30. For n = 10, 70 % 27 = 16, so ds010 gets 20 tabs. The year
                // list below ranges from 4 to 12 items and the site list from 2 to 6 links.
                int count = 4 + (n * 7) % 27;
                if (std::string(cat) == "dianshi") t.numberedTabs = count;
                if (std::string(cat) == "zongyi") t.yearItems = 4 + n % 9;
                if (std::string(cat) == "dongman") t.siteLinks = 2 + n % 5;
            }
            list.push_back(std::move(t));
        }
        for (int i = 0; i < static_cast<int>(list.size()); ++i) {
            // Pages count from 1 and positions from 0: i = 29 is the last title of page 1, i = 30
            // is index 0 on page 2.
            list[i].page = i / kTitlesPerPage + 1;
            list[i].index = i % kTitlesPerPage;
            // all holds just the finished categories at this point, so all.size() + i is the
            // title's place in the whole catalogue; even places get a PNG poster, odd ones a JPEG.
            list[i].poster = (all.size() + i) % 2 ? PosterFormat::Jpeg : PosterFormat::Png;
        }
        all.insert(all.end(), list.begin(), list.end());
        ++c;
    }
    return all;
}

}  // namespace

int PortalTitle::expectedEpisodes() const {
    // Films count as one whatever blocks they carry: df003 has no film link and still gives 1.
    if (category == "dianying") return 1;
    // A UTF-8 page is converted to GBK before it is cut, so its markers match as on a GBK page.
    if (numberedTabs > 0 && tabIndent == 20) return numberedTabs;
    // Reached when there are no tabs or their indent hides them. A title with no block ends at
    // siteLinks, which is then 0.
    if (yearItems > 0) return yearItems;
    return siteLinks;
}

const std::vector<PortalTitle>& portalTitles() {
    static const std::vector<PortalTitle> titles = buildTitles();
    return titles;
}

// Compares the UTF-8 bytes exactly and returns the first match in catalogue order, or null when
// there is none.
const PortalTitle* findTitleByName(std::string_view title) {
    for (const auto& t : portalTitles()) {
        if (t.title == title) return &t;
    }
    return nullptr;
}

const PortalTitle* findTitleById(std::string_view id) {
    for (const auto& t : portalTitles()) {
        if (t.id == id) return &t;
    }
    return nullptr;
}

// An unknown category or a page outside 1 to 3 gives an empty list. The order is right without
// sorting because index rises along the catalogue.
std::vector<const PortalTitle*> titlesOnPage(std::string_view category, int page) {
    std::vector<const PortalTitle*> v;
    for (const auto& t : portalTitles()) {
        if (t.category == category && t.page == page) v.push_back(&t);
    }
    return v;
}

const std::vector<PlayLine>& playLines() {
    static const std::vector<PlayLine> lines = {
        {1, "极速线路"},   {2, "高清线路"},    {3, "备用线路"},   {4, "大写线路"},
        {5, "属性线路"},   {6, "空值线路"},    {7, "列表线路 A"}, {8, "列表线路 B"},
        {9, "列表线路 C"}, {10, "后备线路 X"},
    };
    return lines;
}

}  // namespace kestrel
