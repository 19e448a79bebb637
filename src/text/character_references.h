// HTML character references in GBK text: the named ones a page writes into attribute values
// (&quot; &apos; &amp; &lt; &gt; &nbsp;) and numeric ones, decimal (&#39;) or hexadecimal
// (&#x27;).
#pragma once

#include <string>
#include <string_view>

namespace kestrel {

// The text with every complete reference (ending in ';') replaced by its character in GBK. A
// code point GBK cannot write comes out as ICU's substitute; a reference that is not complete,
// unknown, zero, a surrogate or beyond U+10FFFF stays as written. Linear in the text's size.
std::string decodeCharacterReferences(std::string_view gbk);

}  // namespace kestrel
