#include "text/regex_object.h"

namespace kestrel {

struct RegexObject::Engine {};
struct RegexObject::Matches {};

RegexObject::RegexObject() = default;
RegexObject::~RegexObject() = default;
RegexObject::RegexObject(const RegexObject& other) = default;
RegexObject& RegexObject::operator=(const RegexObject& other) = default;
bool RegexObject::create(std::string_view, std::string_view, bool, bool, bool, bool) {
    return false;
}
std::string RegexObject::getPattern() const { return {}; }
std::string RegexObject::replace(std::string_view) const { return subject_; }
int RegexObject::matchCount() const { return 0; }
std::string RegexObject::matchText(int, int*) const { return {}; }
std::string RegexObject::subMatch(int, int, int*) const { return {}; }
int RegexObject::subMatchCount() const { return 0; }

}  // namespace kestrel
