// The play window's keys as the user is told of them: in --help and in the about window; the
// manual page lists the same table.
#pragma once

#include <string>

namespace kestrel {

struct PlayerKeyHelp {
    const char* keys;
    const char* english;  // --help
    const char* chinese;  // the about window (UTF-8)
};

inline constexpr PlayerKeyHelp kPlayerKeys[] = {
    {"Space", "play or pause", "播放 / 暂停"},
    {"Left / Right", "5 s back or on (Shift: 30 s)", "退进 5 秒（Shift 30 秒）"},
    {"Up / Down", "volume up or down", "音量"},
    {"F", "full screen (Esc leaves it)", "全屏（Esc 退出）"},
    {"N / P", "next or previous episode", "下一集 / 上一集"},
    {"[ / ]", "slower or faster (0.5x to 3x, kept per title)", "减速 / 加速"},
    {"Home", "from the start", "从头播放"},
    {"I / O", "the intro ends / the outro starts here (per title)", "片头到此 / 片尾从此"},
    {"Backspace", "clear the intro and outro marks", "清除片头片尾"},
    {"Esc", "stop the countdown to the next episode", "取消下一集"},
    {"B", "ad blocking off, or on again, for the line's site (kept)", "本站广告拦截开关"},
};

// A heading and one line a key, for --help (UTF-8).
std::string playerKeysHelp();

}  // namespace kestrel
