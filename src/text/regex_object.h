// A regular-expression object with the script engine's rules ("\<" and "\>" are the characters,
// "." stops at a line feed, case ignored by default), over Boost.Regex. The subject is GBK.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace kestrel {

class RegexObject {
  public:
    RegexObject();
    ~RegexObject();
    // A copy shares the engine and the matches and copies the subject.
    RegexObject(const RegexObject& other);
    RegexObject& operator=(const RegexObject& other);

    // True when the engine ran the pattern; a valid pattern that matches nothing gives true.
    bool create(std::string_view pattern, std::string_view subject, bool caseSensitive = false,
                bool multiline = true, bool global = true, bool replaceQuotePlaceholder = false);
    std::string getPattern() const;
    std::string replace(std::string_view replacement) const;
    int matchCount() const;
    // Match i counted from 1; position, when given, receives the 1-based character position.
    std::string matchText(int i, int* position = nullptr) const;
    // Group j of match i, both from 1; empty when the group did not take part.
    std::string subMatch(int i, int j, int* position = nullptr) const;
    int subMatchCount() const;

  private:
    std::string groupText(int i, int j, int* position) const;

    struct Engine;
    struct Matches;
    std::shared_ptr<Engine> engine_;
    std::shared_ptr<Matches> matches_;
    std::string subject_;
};

}  // namespace kestrel
